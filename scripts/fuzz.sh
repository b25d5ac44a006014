#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for N seconds
# (default 60) on seeds made from the project's corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$here/build/fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKLV_FUZZ=ON -DKLV_TESTS=OFF -DKLV_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
shopt -s nullglob
# The targets run side by side; each keeps its log, shown only on a finding.
run_target() {
  local target=$1 name seeds work log
  name=$(basename "$target")
  seeds="$build/seeds-$name"
  work="$build/work-$name"
  log="$build/$name.log"
  rm -rf "$work"; mkdir -p "$seeds" "$work"
  bash "$here/fuzz/seeds.sh" "$name" "$seeds" "$build"
  local flags=()
  [ -f "$here/fuzz/$name.dict" ] && flags+=(-dict="$here/fuzz/$name.dict")
  # Short programs keep each run fast; longer ones add no new paths.
  [ "$name" = decode_fuzz ] && flags+=(-max_len=2048)
  # Trees of up to 32 steps from the start: a short tree holds few traps.
  [ "$name" = tree_fuzz ] && flags+=(-max_len=129 -len_control=0)
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/$name-" \
      "${flags[@]}" "$work" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name: a finding (log: $log)"
    return 1
  fi
  echo "$name: $(grep -E '^Done [0-9]+ runs' "$log")"
}

pids=()
for target in "$build"/fuzz/*_fuzz; do
  echo "== $(basename "$target") for ${seconds}s"
  run_target "$target" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
