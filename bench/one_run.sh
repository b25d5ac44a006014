#!/usr/bin/env bash
# Every one-thread speed figure of klv-convert in one run, each beside `cat` of the same input,
# as a Markdown table: 200 MB programs (ordinary, all singles, all doubles), a tree of 1,080
# programs, and one small program as a whole process.
#   bash bench/one_run.sh BUILD_DIR [RUNS]
# BUILD_DIR holds cli/klv-convert and bench/make_program (a Release build). The 200 MB programs
# are made once into KLV_BENCH_DIR (default /tmp/klv-one-run) and kept for the next run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
runs=${2:-7}
convert=$build/cli/klv-convert
data=${KLV_BENCH_DIR:-/tmp/klv-one-run}
mkdir -p "$data"

# The median of RUNS wall-clock times of a command, in microseconds.
median_us() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

rate() {  # bytes microseconds -> MB/s
  awk -v b="$1" -v t="$2" 'BEGIN { printf "%.0f MB/s", b / t }'
}

ratio() {  # ours theirs -> how many times cat's time ours takes
  awk -v a="$1" -v c="$2" 'BEGIN { printf "%.1f x", a / c }'
}

echo "| What | klv-convert, one thread | \`cat\` of the same | time against \`cat\` |"
echo "| --- | --- | --- | --- |"
for kind in ordinary singles doubles; do
  program=$data/$kind-200.bas
  [ -f "$program" ] || "$build/bench/make_program" "$kind" "$program" 200 >/dev/null
  bytes=$(stat -c %s "$program")
  cat "$program" >/dev/null
  theirs=$(median_us cat "$program")
  for style in shortest historical; do
    [ "$kind" = ordinary ] && [ "$style" = historical ] && continue
    ours=$(median_us "$convert" -j 1 --stdout --numbers=$style "$program")
    echo "| 200 MB $kind, \`-j 1 --stdout --numbers=$style\` | $(rate "$bytes" "$ours") | $(rate "$bytes" "$theirs") | $(ratio "$ours" "$theirs") |"
  done
done

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
for copy in $(seq -w 1 24); do
  mkdir -p "$tree/in/disk$((10#$copy % 4))/copy$copy"
  cp "$here"/tests/corpus/gwbasic/*.BAS "$tree/in/disk$((10#$copy % 4))/copy$copy/"
done
files=$(find "$tree/in" -type f | wc -l)
tree_us() {  # NAME [OPTIONS]: each run into an output tree of its own, see tree_bench.sh
  local name=$1 times=()
  shift
  for run in $(seq "$runs"); do
    sync
    local start end
    start=$(date +%s%N)
    "$convert" "$@" -r -o "$tree/out$name$run" "$tree/in" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
cat_tree() { find "$tree/in" -type f -exec cat {} + >/dev/null; }
theirs=$(median_us cat_tree)
for jobs in default 1; do
  if [ "$jobs" = default ]; then ours=$(tree_us d); label="default -j"; else ours=$(tree_us 1 -j 1); label="-j 1"; fi
  echo "| tree of $files programs, \`-r -o DIR\`, $label | $(awk -v n="$files" -v t="$ours" 'BEGIN { printf "%.0f files/s", n * 1e6 / t }') | $(awk -v n="$files" -v t="$theirs" 'BEGIN { printf "%.0f files/s", n * 1e6 / t }') (\`find -exec cat\`) | $(ratio "$ours" "$theirs") |"
done

small=$tree/small.bas
cp "$here"/tests/corpus/gwbasic/microsoft__MS-DOS__PRIME.BAS "$small"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 100 -r 2000 --export-json "$tree/small.json" \
    "$convert --stdout $small" "cat $small" >/dev/null 2>&1
  read -r ours theirs < <(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print(" ".join(str(x["mean"]*1e6) for x in r))' "$tree/small.json")
else
  runs=200
  ours=$(median_us "$convert" --stdout "$small")
  theirs=$(median_us cat "$small")
fi
echo "| one small program ($(stat -c %s "$small") bytes), whole process | $(awk -v t="$ours" 'BEGIN { printf "%.2f ms", t / 1000 }') | $(awk -v t="$theirs" 'BEGIN { printf "%.2f ms", t / 1000 }') | $(ratio "$ours" "$theirs") |"
