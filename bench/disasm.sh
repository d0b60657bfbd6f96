#!/usr/bin/env bash
# Disassembly speed: BINSPY /DISASM against llvm-objdump-14 -d and
# i686-w64-mingw32-objdump -d -M intel on the same large i386 image, output
# to /dev/null. The image is built once from generated C (clang-14 -O2,
# lld-link) and kept in the work folder.
#
# usage: bench/disasm.sh [BINSPY] [functions]
#   BINSPY     default build/dumper/BINSPY
#   functions  default 20000 (about 5 MB of code)
# needs: scripts/setup --bench (hyperfine, mingw binutils), clang-14, lld-link
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binspy="$(realpath "${1:-$root/build/dumper/BINSPY}")"
functions="${2:-20000}"
work="${BENCH_WORK:-$root/build/bench-disasm}"
mkdir -p "$work"
image="$work/big$functions.dll"

if [ ! -f "$image" ]; then
    python3 "$root/bench/disasm_gen.py" "$functions" > "$work/big.c"
    clang-14 --target=i686-pc-windows-msvc -O2 -w -fno-asynchronous-unwind-tables -fno-stack-protector \
        -c "$work/big.c" -o "$work/big.obj"
    # lld-link reads a leading '/' as a switch, so it gets names relative to the work folder.
    (cd "$work" && lld-link /nologo /brepro /dll /noentry /nodefaultlib /machine:x86 big.obj /out:"big$functions.dll")
fi
text_size=$(llvm-readobj-14 --sections "$image" | awk '/Name: .text/{t=1} t&&/RawDataSize/{print $2; exit}')
echo "image: $image (.text raw size $text_size bytes)"

hyperfine --warmup 1 --runs 5 --export-json "$work/disasm.json" \
    -n BINSPY "$binspy /DISASM $image > /dev/null" \
    -n llvm-objdump "llvm-objdump-14 -d $image > /dev/null" \
    -n mingw-objdump "i686-w64-mingw32-objdump -d -M intel $image > /dev/null"

python3 - "$work/disasm.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
b = r["BINSPY"]
for peer in ("llvm-objdump", "mingw-objdump"):
    print(f"{peer}: {r[peer]:.3f} s, BINSPY {b:.3f} s, BINSPY is {r[peer] / b:.2f}x as fast")
print(f"against the faster peer: {min(r['llvm-objdump'], r['mingw-objdump']) / b:.2f}x (target: at least 2x)")
PY
