#!/usr/bin/env bash
# Builds the project with sanitizers into a folder of its own and runs the tests
# there; any sanitizer report fails the run.
#   scripts/sanitize.sh address   AddressSanitizer, LeakSanitizer and UBSan, every test
#   scripts/sanitize.sh thread    ThreadSanitizer, the tests of the threaded parts
# Extra arguments go to ctest (for example: -R tst_sipm).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
[ $# -gt 0 ] && shift

suppressions=$root/scripts/sanitizers
case $mode in
  address)
    build=${VELMORA_BUILD_DIR:-$root/build-asan}
    sanitizers="address;undefined"
    # Every test program.
    programs=()
    ;;
  thread)
    build=${VELMORA_BUILD_DIR:-$root/build-tsan}
    sanitizers="thread"
    # The parts that run threads of their own: serial link and driver, device search,
    # measurement task and session, recorder and its rows, re-plug follower,
    # publisher, the command line's read of one and of several detectors, the console
    # presenter, the console with several detectors and the counting statistics worked
    # out on the thread pool.
    programs=(tst_sipm tst_replystream tst_virtualphotodetector tst_finddevices tst_pdcontrolthread
      tst_measurementsession tst_worker tst_readingrecorder tst_detectorfollower
      tst_readingpublisher tst_readingrow tst_cli tst_clipublish tst_climulti tst_pdconsolepresenter
      tst_countingstatisticspresenter tst_recordingreview tst_climultipublish tst_consoletabs)
    ;;
  *)
    echo "usage: $0 address|thread [ctest arguments]" >&2
    exit 2
    ;;
esac

"$root/scripts/setup.sh"

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export NINJA_STATUS=${NINJA_STATUS:-"[%f/%t %p %es] "}

echo "sanitize: configuring $build for $sanitizers"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON \
  "-DVELMORA_SANITIZE=$sanitizers" >/dev/null
SECONDS=0
targets=()
tests=()
if [ ${#programs[@]} -gt 0 ]; then
  targets=(--target "${programs[@]}")
  tests=(-R "^($(IFS='|'; echo "${programs[*]}"))\$")
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
echo "sanitize: built in ${SECONDS} s"

# Every report stops the program with a failing exit code.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=86:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="exitcode=86:suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"
# gcc's ThreadSanitizer would end a child between fork and exec (QProcess) otherwise.
export TSAN_OPTIONS="halt_on_error=1:exitcode=86:die_after_fork=0:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:print_suppressions=0"

cd "$build"
SECONDS=0
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "${tests[@]}" "$@" || status=$?
echo "sanitize: tests ran in ${SECONDS} s"
exit $status
