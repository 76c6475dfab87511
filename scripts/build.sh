#!/usr/bin/env bash
# Configures and builds into build/ (or $VELMORA_BUILD_DIR), always with the same
# options, warnings as errors included, so that run.sh and test.sh share one build.
# Extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
# Paths below the checkout are hashed relative to it, so every clone of the
# project on this machine hits the same cache entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=1
# Needed for ccache to cache compiles that use precompiled headers.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
echo "build: configuring $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON "$@" >/dev/null
# Ninja's progress before each step: steps done of all, the share done, seconds so far.
export NINJA_STATUS=${NINJA_STATUS:-"[%f/%t %p %es] "}
echo "build: compiling with $(nproc) jobs (a first build without a compiler cache takes long)"
cmake --build "$build" --parallel "$(nproc)"
