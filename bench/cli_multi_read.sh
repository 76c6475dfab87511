#!/usr/bin/env bash
# `velmora-cli read --all` with 16 stand-in detectors on pseudo-terminals, each answering
# every command after 1 ms, which on this project's 2-core machine paces it at about
# 270 readings a second like a real detector at 115200 baud (two exchanges each), for five
# minutes into one file per detector: the readings each stand-in answered against the
# rows in its file, the rate per detector, the tool's CPU time and resident memory.
#   bench/cli_multi_read.sh [velmora-cli] [detectors] [seconds] [reply delay ms]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
cli=${1:-$build/cli/velmora-cli}
exec "$build/bench/bench_multi_read" "$cli" "${2:-16}" "${3:-300}" "${4:-1}"
