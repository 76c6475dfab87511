#!/usr/bin/env bash
# Builds the console and makes its Debian package (velmora_<version>_<arch>.deb) in
# the build folder. Install it with: sudo apt install ./build/velmora_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
VELMORA_BUILD_DIR=$build "$root/scripts/build.sh"
cd "$build"
cpack -G DEB
ls "$build"/velmora_*.deb
