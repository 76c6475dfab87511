#!/usr/bin/env bash
# Builds one fuzz target with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (or $VELMORA_FUZZ_BUILD_DIR) and runs it
# for SECONDS (default 600) from its corpus in fuzz/corpus/TARGET.
#
#   scripts/fuzz.sh reply_stream 600
#
# Inputs that reach new code go to build-fuzz/corpus/TARGET; an input that breaks the
# target goes to build-fuzz/findings/TARGET/. Copy a finding, once mended, into
# fuzz/corpus/TARGET so that every build replays it. Extra arguments go to libFuzzer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 TARGET [SECONDS] [libFuzzer options]; targets: $(ls "$root/fuzz/corpus" | tr '\n' ' ')" >&2
  exit 2
fi
target=$1
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
if [ ! -d "$root/fuzz/corpus/$target" ]; then
  echo "fuzz: no target $target; targets: $(ls "$root/fuzz/corpus" | tr '\n' ' ')" >&2
  exit 2
fi
build=${VELMORA_FUZZ_BUILD_DIR:-$root/build-fuzz}

"$root/scripts/setup.sh"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "fuzz: configuring $build"
  # Warnings are errors in the gcc build; clang warns of other things (a member hiding
  # QObject::event), which need not stop a fuzzing build.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DVELMORA_FUZZ=ON -DVELMORA_WERROR=OFF >/dev/null
fi
cmake --build "$build" --target "fuzz_$target"

work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen
# Options of one target, one a line, in fuzz/TARGET.options; its dictionary in
# fuzz/TARGET.dict.
options=()
if [ -f "$root/fuzz/$target.options" ]; then
  mapfile -t options < <(grep -v '^#' "$root/fuzz/$target.options")
fi
# A target whose leaks are not looked for (Qt's widgets keep fontconfig's caches) must not
# have them reported at exit either.
if printf '%s\n' "${options[@]}" | grep -qx -- '-detect_leaks=0'; then
  ASAN_OPTIONS+=":detect_leaks=0"
fi
if [ -f "$root/fuzz/$target.dict" ]; then
  options+=("-dict=$root/fuzz/$target.dict")
fi
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$findings/" "${options[@]}" "$@" "$work" "$root/fuzz/corpus/$target"
