#!/usr/bin/env bash
# Headers and raw data of a large generated image (48 MB by default):
# BINSPY /HEADERS /RAWDATA against llvm-objdump-14 -s -h and
# x86_64-w64-mingw32-objdump -s -h, and BINSPY /HEADERS alone against their
# -h, on the same file with output to /dev/null; then the peak memory of each
# (GNU time).
# usage: bench/dumper_bench.sh [path/to/BINSPY] [megabytes]
# needs: scripts/setup --bench (hyperfine, GNU time, mingw binutils), llvm-14
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binspy=$(realpath "${1:-$root/build/dumper/BINSPY}")
megabytes=${2:-48}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/large.exe"
python3 "$root/tests/fixtures/gen/make_large_image.py" "$image" "$megabytes"
echo "== $(stat -c %s "$image") bytes"

cmds=("$binspy /HEADERS /RAWDATA $image" "llvm-objdump-14 -s -h $image")
command -v x86_64-w64-mingw32-objdump >/dev/null && cmds+=("x86_64-w64-mingw32-objdump -s -h $image")
hyperfine --warmup 1 --runs 5 --style basic --output=null "${cmds[@]}"

echo "== headers only"
heads=("$binspy /HEADERS $image" "llvm-objdump-14 -h $image")
command -v x86_64-w64-mingw32-objdump >/dev/null && heads+=("x86_64-w64-mingw32-objdump -h $image")
hyperfine -N --warmup 3 --runs 30 --style basic --output=null "${heads[@]}"
cmds+=("${heads[@]}")

echo "== peak memory (maximum resident set size)"
for c in "${cmds[@]}"; do
  /usr/bin/time -f "%M KB  %e s  $c" $c > /dev/null
done
