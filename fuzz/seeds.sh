#!/usr/bin/env bash
# Seeds for a fuzz target: bash fuzz/seeds.sh <target-name> <seed-dir> <fuzz-build-dir>
set -euo pipefail
target=$1
seeds=$2
build=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$seeds"
case "$target" in
  decode_fuzz)
    "$build/fuzz/make_seeds" "$seeds" "$here"/../tests/corpus/gwbasic/*.BAS >/dev/null
    ;;
  tokenize_fuzz)
    # Text lines of the corpus programs without their line numbers, a few from each.
    for program in "$here"/../tests/corpus/gwbasic/[a-z]*.BAS; do
      name=$(basename "$program" .BAS)
      "$build/cli/klv-convert" --stdout "$program" 2>/dev/null | tr -d '\r' | sed -n '1~25p' |
        sed 's/^[0-9]* //' | split -l 1 - "$seeds/$name-" || true
    done
    ;;
  convert_files_fuzz)
    # Short programs from the corpus behind headers that choose the failing
    # operation, its call and code, the break's moment and what lies beside.
    programs="$build/seeds-convert_files_fuzz-programs"
    rm -rf "$programs"; mkdir -p "$programs"
    "$build/fuzz/make_seeds" "$programs" "$here"/../tests/corpus/gwbasic/*.BAS >/dev/null
    headers=('\x09\x00\x00\x00\x00\x00' '\x03\x00\x00\x00\x00\x00' '\x06\x00\x02\x00\x00\x00'
             '\x06\x01\x02\x00\x00\x00' '\x04\x01\x04\x00\x00\x00' '\x08\x00\x02\x00\x00\x00'
             '\x09\x00\x00\x02\x00\x00' '\x09\x00\x00\x05\x00\x00' '\x09\x00\x00\x00\x01\x00'
             '\x09\x00\x00\x03\x00\x02' '\x03\x01\x00\x00\x00\x02')
    n=0
    for program in "$programs"/*; do
      n=$((n + 1))
      [ $((n % 4)) -eq 0 ] || continue
      for i in "${!headers[@]}"; do
        { printf "${headers[$i]}"; cat "$program"; } >"$seeds/$(basename "$program")-$i"
      done
    done
    ;;
  settings_fuzz)
    # The default record, a file cut short, and one with damaged length bytes.
    zeros() { head -c "$1" /dev/zero; }
    {
      printf '\x84\x00\x3c\x00\x03\x00\x08\x00'
      printf '\x01\x0f'; zeros 17
      printf '\x01\x12'; zeros 17
      zeros 3
      for _ in $(seq 64); do printf '\x01 '; zeros 63; done
    } >"$seeds/default.log"
    head -c 100 "$seeds/default.log" >"$seeds/short.log"
    { head -c 27 "$seeds/default.log"; printf '\xff'; head -c 49 "$seeds/default.log" | tail -c 21
      printf '\xf0'; tail -c +51 "$seeds/default.log"; } >"$seeds/damaged-length.log"
    # The numbers (page width, lines per page, top and left margin) on each
    # side of the setup dialog's limits, one field at a time, then together.
    numbers() {  # name, then eight bytes as printf escapes
      { printf "$2"; tail -c +9 "$seeds/default.log"; } >"$seeds/numbers-$1.log"
    }
    numbers width-0 '\x00\x00\x3c\x00\x03\x00\x63\x00'
    numbers width-999 '\xe7\x03\x3c\x00\x03\x00\x08\x00'
    numbers width-1000 '\xe8\x03\x3c\x00\x03\x00\x08\x00'
    numbers width-negative '\xff\xff\x3c\x00\x03\x00\x08\x00'
    numbers lines-4 '\x84\x00\x04\x00\x03\x00\x08\x00'
    numbers lines-100 '\x84\x00\x64\x00\x03\x00\x08\x00'
    numbers top-negative '\x84\x00\x3c\x00\xff\xff\x08\x00'
    numbers top-100 '\x84\x00\x3c\x00\x64\x00\x08\x00'
    numbers left-negative '\x84\x00\x3c\x00\x03\x00\xff\xff'
    numbers left-100 '\x84\x00\x3c\x00\x03\x00\x64\x00'
    numbers left-at-width '\x50\x00\x3c\x00\x03\x00\x50\x00'
    numbers width-1-left-32767 '\x01\x00\x3c\x00\x03\x00\xff\x7f'
    numbers all-out '\x00\x80\x00\x80\x00\x80\x00\x80'
    # A print file of ours waiting in the first slot: a record that loads.
    { head -c 49 "$seeds/default.log"; printf '\x0cC:\\KLV$1.LST'; zeros 52
      tail -c +115 "$seeds/default.log"; } >"$seeds/pending.log"
    ;;
  tree_fuzz)
    # A link in the output directory, hard links, an unreadable directory; into -o and in place.
    mkdir_a='\x00\x00\x00\x00' mkdir_b='\x00\x00\x01\x00' program_in_a='\x01\x01\x00\x00'
    trees=("$mkdir_a$program_in_a"'\x06\x00\x00\x00'
           "$mkdir_a$mkdir_b$program_in_a"'\x03\x02\x00\x00\x03\x00\x02\x01'
           "$mkdir_a$program_in_a"'\x04\x01\x00\x01\x01\x00\x01\x00')
    for i in "${!trees[@]}"; do
      for flags in '\x00' '\x01' '\x06' '\x07'; do
        printf "$flags${trees[$i]}" >"$seeds/tree-$i-${flags:2}"
      done
    done
    ;;
  virtual_printer_fuzz)
    # The start of a listing's print file, and a line of each code the printer acts on or skips.
    printf '\x0f\x0c%72s\r\n        KLV formated on December 31, 1999 - Friday at 11:59:58           Page :   1\r\n%72s\r\n        10 PRINT X\r\n\x12' '' '' >"$seeds/listing"
    printf '\x1bM12\x1bP10\x0e\x1bW1wide\x14\x1bW0\x1bEbold\x1bF\x1bG\x1bH\x1b4it\x1b5\x1b-1u\x1b-0\n\x1b0\x1b1\x1b2\x1bA\x0c\x1b3\x18\x1bC\x42\x1bC\x00\x0b\x1bx\x01\x1bk\x02\x1b*\x21\x01\x00abc\x1bK\x02\x00de\x1b(U\x01\x00\x0a\x1b@\xc9\xcd\xbb\f' >"$seeds/codes"
    ;;
  *)
    ;;
esac
