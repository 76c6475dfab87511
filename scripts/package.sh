#!/usr/bin/env bash
# Builds the console, makes its Debian package (velmora_<version>-<release>_<arch>.deb)
# in the build folder and checks it with lintian. Install it with:
#   sudo apt install ./build/velmora_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" lintian
VELMORA_BUILD_DIR=$build "$root/scripts/build.sh"
cd "$build"
rm -f "$build"/velmora_*.deb
cpack -G DEB
package=$(ls "$build"/velmora_*.deb)
echo "$package"
# Debian's own checks: any error or warning fails the packaging.
report=$(lintian --info "$package" || true)
[ -z "$report" ] || echo "$report"
if grep -q '^[EW]:' <<<"$report"; then
  echo "package.sh: lintian reports errors or warnings" >&2
  exit 1
fi
