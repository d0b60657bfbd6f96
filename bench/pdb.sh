#!/usr/bin/env bash
# Program-database dump: BINSPY /DEBUG:CVALL against llvm-pdbutil-14 dump -all
# on the program database of a large image (the generated C of the
# disassembly benchmark compiled with CodeView and linked with /DEBUG), output
# to /dev/null; time and peak memory. Built once and kept in the work folder.
#
# usage: bench/pdb.sh [BINSPY] [functions]
#   BINSPY     default build/dumper/BINSPY
#   functions  default 20000
# needs: scripts/setup --bench (hyperfine, GNU time), clang-14, lld-link, llvm-pdbutil-14
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binspy="$(realpath "${1:-$root/build/dumper/BINSPY}")"
functions="${2:-20000}"
work="${BENCH_WORK:-$root/build/bench-pdb}"
mkdir -p "$work"
pdb="$work/big$functions.pdb"

if [ ! -f "$pdb" ]; then
    python3 "$root/bench/disasm_gen.py" "$functions" > "$work/big.c"
    clang-14 --target=i686-pc-windows-msvc -O2 -g -gcodeview -w -fno-asynchronous-unwind-tables \
        -fno-stack-protector -c "$work/big.c" -o "$work/big.obj"
    # lld-link reads a leading '/' as a switch, so it gets names relative to the work folder.
    (cd "$work" && lld-link /nologo /brepro /dll /noentry /nodefaultlib /machine:x86 /debug \
        big.obj /out:"big$functions.dll" /pdb:"big$functions.pdb")
fi
echo "program database: $pdb ($(stat -c %s "$pdb") bytes)"

hyperfine --warmup 1 --runs 5 --export-json "$work/pdb.json" \
    -n BINSPY "$binspy /DEBUG:CVALL $pdb > /dev/null" \
    -n llvm-pdbutil "llvm-pdbutil-14 dump -all $pdb > /dev/null"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
b_kb=$(peak "$binspy" /DEBUG:CVALL "$pdb")
l_kb=$(peak llvm-pdbutil-14 dump -all "$pdb")
python3 - "$work/pdb.json" "$b_kb" "$l_kb" "$(stat -c %s "$pdb")" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
b_kb, l_kb, size = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print(f"time: llvm-pdbutil {r['llvm-pdbutil']:.3f} s, BINSPY {r['BINSPY']:.3f} s, "
      f"BINSPY is {r['llvm-pdbutil'] / r['BINSPY']:.2f}x as fast")
print(f"peak memory: llvm-pdbutil {l_kb} KB, BINSPY {b_kb} KB ({l_kb / b_kb:.2f}x smaller); "
      f"file {size // 1024} KB, BINSPY peak is {b_kb * 1024 / size:.2f} of the file size")
PY
