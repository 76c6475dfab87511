#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test. Extra arguments go
# to ctest (for example: -R tst_version).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
VELMORA_BUILD_DIR=$build "$root/scripts/build.sh"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
