#!/usr/bin/env bash
# Checks the export table of veltra.dll: the ten names, the twelve ordinals (6 and 8 are
# the chroma last stage, 7 and 9 the luma last stage) and, for a 32-bit build, that each
# entry point removes its own arguments (standard calling convention: "ret $<bytes>").
# Usage: check_dll_exports.sh OBJDUMP veltra.dll
set -euo pipefail
objdump=$1
dll=$2

table=$("$objdump" -p "$dll")
fail=0

# ordinal -> address, from the export address table.
declare -A address
while read -r ord rva; do
  address[$ord]=$rva
done < <(awk '/^Export Address Table -- Ordinal Base/ {on = 1; next}
              on && /^$/ {on = 0}
              on { gsub(/[\[\]]/, " "); print $3, $4 }' <<<"$table")

# name -> ordinal, from the name table (it lists ordinal - base).
declare -A ordinal
while read -r index name; do
  ordinal[$name]=$((index + 1))
done < <(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
              on && /^$/ {on = 0}
              on { gsub(/[\[\]]/, " "); print $1, $2 }' <<<"$table")

if [ "${#address[@]}" -ne 12 ]; then
  echo "FAIL: ${#address[@]} export address entries, expected 12"
  fail=1
fi
if [ "${#ordinal[@]}" -ne 10 ]; then
  echo "FAIL: ${#ordinal[@]} exported names, expected 10: ${!ordinal[*]}"
  fail=1
fi

# name, ordinal, second ordinal of the same code (0: none), argument bytes on 32-bit.
expected="Aproximate_to_680_512 1 0 8
GetErrorMessage 2 0 4
GetLibraryVersion 3 0 0
GetIcon 4 0 20
YmCrCb2RGB 5 0 24
UnDoWaveletLastStageCbCr 6 8 32
UnDoWaveletLastStageY 7 9 24
UnDoWaveletSecondStage 10 0 28
UnDoWaveletFirstStage 11 0 24
UnDoStream 12 0 36"

is32=0
if "$objdump" -f "$dll" | grep -q 'file format pei-i386'; then
  is32=1
  base=$("$objdump" -p "$dll" | awk '/^ImageBase/ {print $2}')
fi

while read -r name ord alias bytes; do
  if [ "${ordinal[$name]:-}" != "$ord" ]; then
    echo "FAIL: $name has ordinal '${ordinal[$name]:-none}', expected $ord"
    fail=1
    continue
  fi
  if [ "$alias" -ne 0 ] && [ "${address[$alias]:-}" != "${address[$ord]}" ]; then
    echo "FAIL: ordinal $alias does not lead to $name"
    fail=1
  fi
  if [ "$is32" -eq 1 ]; then
    start=$((0x$base + 0x${address[$ord]}))
    code=$("$objdump" -d --start-address=$start --stop-address=$((start + 4096)) "$dll")
    # The first return instruction of the function.
    first_ret=$(grep -m1 -E '\sret[lw]?\b' <<<"$code" || true)
    if [ "$bytes" -eq 0 ]; then
      want='ret[lw]?\s*$'
    else
      want="ret[lw]?\s+\\\$$(printf '0x%x' "$bytes")"
    fi
    if ! grep -qE "$want" <<<"$first_ret"; then
      echo "FAIL: $name returns with '${first_ret##*:}', expected it to remove $bytes bytes"
      fail=1
    fi
  fi
done <<<"$expected"

if [ "$fail" -eq 0 ]; then
  echo "veltra.dll exports: 10 names, 12 ordinals$([ $is32 -eq 1 ] && echo ', standard calling convention') - ok"
fi
exit $fail
