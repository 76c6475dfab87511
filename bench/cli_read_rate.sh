#!/usr/bin/env bash
# Rows per second that `velmora-cli read` sustains against the simulated photodetector,
# which answers without delay: once with the rows on standard output, once recorded to
# a .csv file. The rate is taken from the rows' own elapsed-seconds column, so start-up
# and the device search do not count; the wall time with them is printed beside it.
#   bench/cli_read_rate.sh [velmora-cli] [rows]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${1:-${VELMORA_BUILD_DIR:-$root/build}/cli/velmora-cli}
rows=${2:-20000}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# report LABEL CSV WALL_NS
report() {
  awk -F, -v label="$1" -v rows="$rows" -v wall_ns="$3" '
    NR == 2 { first = $2 }
    NR > 1 { last = $2; count++ }
    END {
      if (count != rows) { printf "%s: expected %d rows, got %d\n", label, rows, count; exit 1 }
      span = last - first
      printf "%-16s %d rows in %.3f s of measuring: %.0f rows/s (%.3f s wall time)\n",
        label ":", rows, span, (rows - 1) / span, wall_ns / 1e9
    }' "$2"
}

started=$(date +%s%N)
"$cli" --simulate read --count "$rows" >"$folder/stdout.csv"
report "standard output" "$folder/stdout.csv" "$(($(date +%s%N) - started))"

started=$(date +%s%N)
"$cli" --simulate read --count "$rows" --output "$folder/recorded.csv"
report "recorded file" "$folder/recorded.csv" "$(($(date +%s%N) - started))"
