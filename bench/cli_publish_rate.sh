#!/usr/bin/env bash
# Rows per second that `velmora-cli read` sustains against the simulated photodetector
# answering without delay, with and without --publish to a mosquitto broker that the
# script starts on 127.0.0.1 at a free port. Five runs each, alternating, so that other
# work on the machine weighs on both alike; the rate is taken from the rows' own
# elapsed-seconds column, as in cli_read_rate.sh, and the tool's CPU time per row is
# printed beside it. A run whose readings did not all reach the broker stops the script.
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
  echo "allow_anonymous true"
  echo "persistence false"
  echo "log_dest none"
  [ "$(id -u)" -eq 0 ] && echo "user root"
} >"$folder/mosquitto.conf"
mosquitto -c "$folder/mosquitto.conf" 2>/dev/null &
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

runs=5
median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

# measure LABEL [ARGUMENTS...]: one run; its rows/s go to LABEL.rates and its CPU time
# (user and system, microseconds per row) to LABEL.cpu in the scratch folder.
measure() {
  local label=$1 times
  shift
  times=$( { TIMEFORMAT='%U %S'; time "$cli" --simulate read --count "$rows" "$@" >"$folder/$label.csv"; } 2>&1 | tail -1)
  rate "$folder/$label.csv" >>"$folder/$label.rates"
  awk -v t="$times" -v rows="$rows" \
    'BEGIN { split(t, a, " "); printf "%.1f\n", (a[1] + a[2]) * 1e6 / rows }' >>"$folder/$label.cpu"
}

for _ in $(seq "$runs"); do
  measure plain
  measure published --publish "mqtt://127.0.0.1:$port/bench"
done
for label in plain published; do
  printf '%-10s rows/s %s: median %s; CPU per row (us) %s: median %s\n' "$label" \
    "$(paste -sd' ' "$folder/$label.rates")" "$(median <"$folder/$label.rates")" \
    "$(paste -sd' ' "$folder/$label.cpu")" "$(median <"$folder/$label.cpu")"
done
