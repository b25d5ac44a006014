#!/bin/bash
# Compares the texts two klv-convert builds write for every single of the given exponent bytes
# (default 1 to 255), in each numbers style, by their SHA-256; four exponents at a time.
#   compare_singles.sh BINARY_A BINARY_B [BYTE...]
# Needs single_exponent_program beside BINARY_B's build (or GENERATOR=path); writes ~60 MB per
# exponent under ${WORK:-/tmp/compare-singles}, removed as it goes. One line per exponent and
# style: "same" or "DIFFERENT". With REFERENCE=FILE (the output of an earlier run) BINARY_A is
# not run: its hashes are read from there.
set -u
a=$1; b=$2; shift 2
generator=${GENERATOR:-$(dirname "$b")/../bench/single_exponent_program}
work=${WORK:-/tmp/compare-singles}
mkdir -p "$work"
bytes=${*:-$(seq 1 255)}
one() {
  local e=$1 program="$work/e$1.bas" s ha hb
  "$generator" "$e" "$program" || { echo "$e generator failed"; return; }
  for s in default --numbers=historical --numbers=shortest --numbers=list; do
    local opt=$s; [ "$s" = default ] && opt=
    if [ -n "${REFERENCE:-}" ]; then
      ha=$(awk -v e="$e" -v s="${s#--numbers=}" '$1 == e && $2 == s {print $4}' "$REFERENCE")
    else
      ha=$("$a" -j 1 --stdout $opt "$program" 2>/dev/null | sha256sum | cut -c1-16)
    fi
    hb=$("$b" -j 1 --stdout $opt "$program" 2>/dev/null | sha256sum | cut -c1-16)
    if [ "$ha" = "$hb" ]; then echo "$e ${s#--numbers=} same $ha"; else echo "$e ${s#--numbers=} DIFFERENT $ha $hb"; fi
  done
  rm -f "$program"
}
export -f one; export a b generator work REFERENCE=${REFERENCE:-}
printf '%s\n' $bytes | xargs -P 4 -I{} bash -c 'one {}'
