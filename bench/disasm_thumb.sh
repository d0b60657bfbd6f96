#!/usr/bin/env bash
# Thumb-2 disassembly speed: BINSPY /DISASM against
# llvm-objdump-14 -d --triple=thumbv7-windows (with the Advanced SIMD and
# VFPv4 features the code uses) on the same ARMNT image, output to /dev/null.
# The image is clang-14 -O2 code for thumbv7-windows linked by lld-link
# (tests/fixtures/gen/make_thumb_code.sh), built once and kept in the work
# folder. Prints the CPU time (user + system) of each and their ratio.
#
# usage: bench/disasm_thumb.sh [BINSPY] [functions]
#   BINSPY     default build/dumper/BINSPY
#   functions  default 12000 (several MB of code)
# needs: scripts/setup --bench (hyperfine), clang-14, lld-link, llvm-14
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binspy="$(realpath "${1:-$root/build/dumper/BINSPY}")"
functions="${2:-12000}"
work="${BENCH_WORK:-$root/build/bench-disasm}"
mkdir -p "$work"
# BENCH_IMAGE names a prepared image instead.
image="${BENCH_IMAGE:-$(sh "$root/tests/fixtures/gen/make_thumb_code.sh" "$work" "$functions" | tail -1)}"
text_size=$(llvm-readobj-14 --sections "$image" | awk '/Name: .text/{t=1} t&&/RawDataSize/{print $2; exit}')
echo "image: $image (.text raw size $text_size bytes)"

hyperfine --warmup 1 --runs 5 --export-json "$work/disasm_thumb.json" \
    -n BINSPY "$binspy /DISASM $image > /dev/null" \
    -n llvm-objdump "llvm-objdump-14 -d --triple=thumbv7-windows --mattr=+neon,+vfp4 $image > /dev/null"

python3 - "$work/disasm_thumb.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
cpu = {k: v["user"] + v["system"] for k, v in r.items()}
b, l = cpu["BINSPY"], cpu["llvm-objdump"]
print(f"CPU time: llvm-objdump {l:.3f} s, BINSPY {b:.3f} s, BINSPY is {l / b:.1f}x as fast")
PY
