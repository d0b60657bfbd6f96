#!/usr/bin/env bash
# XR_SPLITFILE (through xreval) against `split -b` cutting the same 1 GB file
# into pieces of the same size. The file and all pieces live in a temporary
# folder under /tmp that is removed at the end.
# usage: bench/split_bench.sh [megabytes] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${1:-1024}
runs=${2:-3}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target xreval >/dev/null
xreval=$PWD/build/tools/xreval
work=$(mktemp -d /tmp/xrsplit.XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c "$((mb * 1024 * 1024))" /dev/urandom > "$work/big.bin"
piece=1457664
cd "$work"
hyperfine --warmup 1 --runs "$runs" \
  --prepare "rm -f big.bin.*.XRS big.bin.0.XRS.BAT piece_*" \
  -n XR_SPLITFILE "$xreval \"XR_SPLITFILE('big.bin', $piece)\"" \
  -n "split -b" "split -b $piece big.bin piece_"
# The pieces put together give the file back.
rm -f big.bin.*.XRS piece_*
"$xreval" "XR_SPLITFILE('big.bin', $piece)" >/dev/null
n=$(ls big.bin.*.XRS | wc -l)
for i in $(seq 1 "$n"); do cat "big.bin.$i-$n.XRS"; done | cmp - big.bin && echo "rejoined: identical ($n pieces)"
