#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# normal build, then the ASan + UBSan build. Set KLV_QUICK=1 to skip the
# sanitizer build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# Many tests wait on a terminal or a scheduler rather than compute: run at
# least four at a time even on a small machine.
test_jobs=$(( jobs < 4 ? 4 : jobs ))
bash "$here/scripts/deps.sh" test

run_suite() {
  local dir=$1; shift
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$test_jobs"
}

run_suite "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${KLV_QUICK:-0}" != 1 ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite "$here/build/asan" -DCMAKE_BUILD_TYPE=Debug -DKLV_SANITIZE=ON -DKLV_BENCH=OFF
fi
