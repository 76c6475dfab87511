#!/usr/bin/env bash
# Rows per second that `velmora-cli read` sustains against the simulated photodetector
# answering without delay, with and without --publish to a mosquitto broker that the
# script starts on 127.0.0.1 at a free port. Three runs each, alternating; the rate is
# taken from the rows' own elapsed-seconds column, as in cli_read_rate.sh. A run whose
# readings did not all reach the broker exits non-zero.
#   bench/cli_publish_rate.sh [velmora-cli] [rows]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${1:-${VELMORA_BUILD_DIR:-$root/build}/cli/velmora-cli}
rows=${2:-20000}
folder=$(mktemp -d)
broker=
cleanup() {
  [ -n "$broker" ] && kill "$broker" 2>/dev/null && wait "$broker" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT

# A port nothing answers on.
port=
while [ -z "$port" ]; do
  candidate=$((20000 + RANDOM % 40000))
  (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || port=$candidate
done
{
  echo "listener $port 127.0.0.1"
  echo "persistence false"
  echo "log_dest none"
  [ "$(id -u)" -eq 0 ] && echo "user root"
} >"$folder/mosquitto.conf"
mosquitto -c "$folder/mosquitto.conf" &
broker=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

# rate CSV: rows per second of measuring
rate() {
  awk -F, -v rows="$rows" '
    NR == 2 { first = $2 }
    NR > 1 { last = $2; count++ }
    END {
      if (count != rows) { printf "expected %d rows, got %d\n", rows, count > "/dev/stderr"; exit 1 }
      printf "%.0f\n", (rows - 1) / (last - first)
    }' "$1"
}

median() { sort -n | sed -n 2p; }

plain=()
published=()
for run in 1 2 3; do
  "$cli" --simulate read --count "$rows" >"$folder/plain.csv"
  plain+=("$(rate "$folder/plain.csv")")
  "$cli" --simulate read --count "$rows" --publish "mqtt://127.0.0.1:$port/bench" >"$folder/published.csv"
  published+=("$(rate "$folder/published.csv")")
done
p=$(printf '%s\n' "${plain[@]}" | median)
q=$(printf '%s\n' "${published[@]}" | median)
echo "standard output:             ${plain[*]} rows/s, median $p"
echo "standard output + --publish: ${published[*]} rows/s, median $q"
awk -v p="$p" -v q="$q" 'BEGIN { printf "publishing costs %.1f%% of the rate\n", (p - q) * 100 / p }'
