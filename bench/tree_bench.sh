#!/usr/bin/env bash
# Whole-process rate of klv-convert on an archive: a tree of 1,080 programs (24 copies of the
# project's corpus, in nested directories), converted in place or into an output directory.
#   bash bench/tree_bench.sh KLV_CONVERT inplace|outdir [RUNS] [EXTRA OPTIONS...]
# Each run writes into files and directories of its own, and nothing is deleted until the end:
# removing the last run's two thousand files just before sends ext4 searching its inode tables
# for inodes not recently freed, which the run would be charged for.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
convert=$(realpath "$1")
mode=$2
runs=${3:-5}
shift $(( $# < 3 ? $# : 3 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() {
  local root=$1
  for copy in $(seq -w 1 24); do
    local dir="$root/disk$((10#$copy % 4))/copy$copy"
    mkdir -p "$dir"
    cp "$here"/tests/corpus/gwbasic/*.BAS "$dir"/
  done
}

make_tree "$work/tree"
files=$(find "$work/tree" -type f | wc -l)
echo "$files files, $(du -sb "$work/tree" | cut -f1) bytes, mode $mode, options: $*"
for run in $(seq "$runs"); do
  tree="$work/tree"
  if [ "$mode" = inplace ]; then
    tree="$work/tree$run"
    make_tree "$tree"
  fi
  sync
  start=$(date +%s.%N)
  # User and system time of the converting processes (xargs's children included).
  if [ "$mode" = inplace ]; then
    /usr/bin/time -o "$work/time" -f '%U %S' \
      bash -c 'find "$1" -type f -print0 | xargs -0 "$2" "${@:3}" 2>/dev/null || true' bash "$tree" "$convert" "$@"
  else
    /usr/bin/time -o "$work/time" -f '%U %S' sh -c '"$@" 2>/dev/null || true' sh "$convert" -r -o "$work/out$run" "$@" "$tree"
  fi
  end=$(date +%s.%N)
  read -r user system <"$work/time"
  awk -v s="$start" -v e="$end" -v n="$files" -v r="$run" -v u="$user" -v y="$system" \
    'BEGIN { printf "run %d: %.1f ms, %.0f files/s, %d ms user, %d ms system\n", r, (e - s) * 1000, n / (e - s), u * 1000, y * 1000 }'
done
