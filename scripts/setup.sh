#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need. Safe to run on every
# build: it only installs what is missing and stays quiet when nothing is.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev qt6-serialport-dev qt6-image-formats-plugins
  libqcustomplot-dev libqcustomplot2.1-qt6 libqcustomplot-doc
  libgl1-mesa-dev fonts-open-sans
  xvfb xauth help2man
  libmosquitto-dev qtkeychain-qt6-dev
  mosquitto openssl
  # Boost.Math's statistical distributions for the counting statistics.
  libboost-dev
  # The sanitizers' runtimes for scripts/sanitize.sh.
  libasan8 libubsan1 libtsan2
  # scripts/fuzz.sh: clang with libFuzzer and the sanitizers' runtimes.
  clang-14 libclang-rt-14-dev
  # The plotting libraries velmora-bench --peers measures the console beside.
  python3-pyqtgraph python3-pyqt6 qt6-charts-dev libqt6opengl6-dev
)
# Extra packages a caller needs, such as lintian for scripts/package.sh.
packages+=("$@")
# Some machines bring Node.js with its own npm, which conflicts with Debian's npm.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The two icon fonts come from the npm registry, unpacked into the ignored third_party/.
fetch_npm() {
  local package=$1 dir=$2
  [ -f "$dir/package/package.json" ] && return 0
  echo "setup: fetching $package"
  local tmp
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$package" >/dev/null)
  mkdir -p "$dir"
  tar xzf "$tmp"/*.tgz -C "$dir"
  rm -rf "$tmp"
}
fetch_npm @mdi/font@6.9.96 "$root/third_party/mdi-font"
fetch_npm phosphor-icons@1.4.2 "$root/third_party/phosphor-icons"
