#!/usr/bin/env bash
# Builds the console and starts it with a simulated photodetector attached.
# Extra arguments (such as --debug) are passed to the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
# The licence windows read their texts from the working folder, beside the program.
cd "${VELMORA_BUILD_DIR:-$root/build}/src"
exec ./velmora --simulate "$@"
