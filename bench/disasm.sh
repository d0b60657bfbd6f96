#!/usr/bin/env bash
# Disassembly speed: BINSPY /DISASM against llvm-objdump-14 -d and the
# mingw-w64 objdump (-d -M intel) of the machine, on the same large image,
# output to /dev/null: one row for i386 code, one for x64 code. Each image is
# built once from generated C (clang-14 -O2, lld-link) and kept in the work
# folder.
#
# usage: [BENCH_ROWS="i386 x64 x64-avx2"] bench/disasm.sh [BINSPY] [functions]
#   BINSPY     default build/dumper/BINSPY
#   functions  default 20000 (about 5 MB of code)
# needs: scripts/setup --bench (hyperfine, mingw binutils), clang-14, lld-link
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binspy="$(realpath "${1:-$root/build/dumper/BINSPY}")"
functions="${2:-20000}"
work="${BENCH_WORK:-$root/build/bench-disasm}"
mkdir -p "$work"
. "$root/bench/disasm_parts.sh"
# One row per instruction set: build the image once, then time the three.
# row NAME CLANG_TARGET LINK_MACHINE MINGW_OBJDUMP [CLANG_FLAGS...]
row() {
    local name="$1" target="$2" machine="$3" mingw="$4"
    shift 4
    local image="$work/big$functions-$name.dll"
    if [ ! -f "$image" ]; then
        local objects
        objects=$(disasm_parts "$name" --target="$target" -O2 -w -fno-asynchronous-unwind-tables \
            -fno-stack-protector "$@")
        # lld-link reads a leading '/' as a switch, so it gets names relative to the work folder.
        # shellcheck disable=SC2086
        (cd "$work" && lld-link /nologo /brepro /dll /noentry /nodefaultlib /machine:"$machine" \
            $(realpath --relative-to="$work" $objects) /out:"big$functions-$name.dll")
    fi
    local text_size
    text_size=$(llvm-readobj-14 --sections "$image" | awk '/Name: .text/{t=1} t&&/RawDataSize/{print $2; exit}')
    echo "$name image: $image (.text raw size $text_size bytes)"

    hyperfine --warmup 1 --runs 5 --export-json "$work/disasm-$name.json" \
        -n BINSPY "$binspy /DISASM $image > /dev/null" \
        -n llvm-objdump "llvm-objdump-14 -d $image > /dev/null" \
        -n mingw-objdump "$mingw -d -M intel $image > /dev/null"

    python3 - "$work/disasm-$name.json" "$name" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
b = r["BINSPY"]
for peer in ("llvm-objdump", "mingw-objdump"):
    print(f"{sys.argv[2]} {peer}: {r[peer]:.3f} s, BINSPY {b:.3f} s, BINSPY is {r[peer] / b:.2f}x as fast")
print(f"{sys.argv[2]} against the faster peer: {min(r['llvm-objdump'], r['mingw-objdump']) / b:.2f}x")
PY
}

rows="${BENCH_ROWS:-i386 x64 x64-avx2}"
for r in $rows; do
    case "$r" in
        i386) row i386 i686-pc-windows-msvc x86 i686-w64-mingw32-objdump ;;
        x64) row x64 x86_64-pc-windows-msvc x64 x86_64-w64-mingw32-objdump ;;
        # The same code built for AVX2 machines: VEX-encoded vector code.
        x64-avx2) row x64-avx2 x86_64-pc-windows-msvc x64 x86_64-w64-mingw32-objdump -mavx2 -mfma -mbmi2 -mf16c ;;
    esac
done
