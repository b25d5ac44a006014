#!/usr/bin/env bash
# Seeds for a fuzz target: bash fuzz/seeds.sh <target-name> <seed-dir>
set -euo pipefail
target=$1
seeds=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$seeds"
case "$target" in
  decode_fuzz)
    cp "$here"/../../shared/corpus/gwbasic/*.BAS "$seeds"/
    ;;
  *)
    ;;
esac
