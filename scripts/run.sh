#!/usr/bin/env bash
# Builds the console and starts it with a simulated photodetector attached.
# Extra arguments (such as --debug) are passed to the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
# Started from the program's own folder, where the build puts the licence texts.
cd "${VELMORA_BUILD_DIR:-$root/build}/src"
exec ./velmora --simulate "$@"
