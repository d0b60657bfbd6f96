#!/usr/bin/env bash
# ARM disassembly speed: BINSPY /DISASM against llvm-objdump-14 -d on the same
# PE32 image of machine 0x01C0, output to /dev/null. The code is generated C
# compiled by clang-14 -O2 for ARM state (armv6), its .text bytes wrapped in
# a hand-made image (lld-link writes no images of this machine); -fdeclspec
# lets the ELF target read the generated exports. llvm-objdump
# reads the image when told the triple. The image is kept in the work folder.
#
# usage: bench/disasm_arm.sh [BINSPY] [functions]
#   BINSPY     default build/dumper/BINSPY
#   functions  default 20000 (several MB of code)
# needs: scripts/setup --bench (hyperfine), clang-14, llvm-14
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binspy="$(realpath "${1:-$root/build/dumper/BINSPY}")"
functions="${2:-20000}"
work="${BENCH_WORK:-$root/build/bench-disasm}"
mkdir -p "$work"
image="$work/arm$functions.dll"

. "$root/bench/disasm_parts.sh"
if [ ! -f "$image" ]; then
    objects=$(disasm_parts arm --target=armv6-none-eabi -marm -mfpu=vfpv2 -mfloat-abi=hard -O2 -w -fdeclspec \
        -fno-unwind-tables)
    # The parts' code one after another (their calls stay unrelocated).
    : > "$work/arm.text"
    for o in $objects; do
        llvm-objcopy-14 -O binary --only-section=.text "$o" "$o.text"
        cat "$o.text" >> "$work/arm.text"
    done
    python3 - "$root/tests/fixtures/gen" "$work/arm.text" "$image" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import linkage_handmade as lh
code = open(sys.argv[2], "rb").read()
image = bytearray(lh.pe32_image([(".text", 0x1000, code, lh.CODE)], {}))
pe = struct.unpack_from("<I", image, 0x3C)[0]
struct.pack_into("<H", image, pe + 4, 0x01C0)  # ARM
open(sys.argv[3], "wb").write(image)
PY
fi
echo "image: $image (.text $(stat -c %s "$work/arm.text") bytes)"

hyperfine --warmup 1 --runs 5 --export-json "$work/disasm_arm.json" \
    -n BINSPY "$binspy /DISASM $image > /dev/null" \
    -n llvm-objdump "llvm-objdump-14 -d --triple=armv6-none-eabi $image > /dev/null"

python3 - "$work/disasm_arm.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
b = r["BINSPY"]
print(f"llvm-objdump: {r['llvm-objdump']:.3f} s, BINSPY {b:.3f} s, BINSPY is {r['llvm-objdump'] / b:.2f}x as fast")
PY
