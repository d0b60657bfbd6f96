#!/usr/bin/env bash
# /ALL over large static libraries against llvm-readobj-14 --all and
# x86_64-w64-mingw32-objdump -x on the same file, and a linearity check of
# the symbol and relocation dumps (a library with 4x the symbols and
# relocations should take about 4x the time).
# usage: bench/archive_bench.sh [path/to/BINSPY]   (needs scripts/setup --bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binspy=${1:-$root/build/dumper/BINSPY}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A generated static library: objects of many small functions, each with
# external references (relocations) and COMDAT sections (symbols).
make_library() {  # name objects functions-per-object
  local name=$1 objects=$2 functions=$3
  for ((o = 0; o < objects; o++)); do
    python3 - "$o" "$functions" > "$work/m$o.c" <<'PY'
import sys
o, n = int(sys.argv[1]), int(sys.argv[2])
print("extern int ext_a(int); extern int ext_b(int); extern int shared_value;")
for i in range(n):
    print(f"int member{o}_function_with_a_longer_name_{i}(int x) {{ return ext_a(x) + ext_b({i}) + shared_value; }}")
PY
    clang-14 --target=x86_64-pc-windows-msvc -mno-incremental-linker-compatible -O1 -ffunction-sections \
      -c "$work/m$o.c" -o "$work/${name}_member_object_number_$o.obj"
  done
  (cd "$work" && llvm-lib-14 /nologo /out:"$name.lib" "${name}"_member_object_number_*.obj)
}

make_library small 4 1000
make_library large 16 1000

files=("$work/large.lib")
mingw=$(ls -S /usr/x86_64-w64-mingw32/lib/*.a 2>/dev/null | head -1 || true)
[ -n "$mingw" ] && files+=("$mingw")

for f in "${files[@]}"; do
  echo "== $f ($(stat -c %s "$f") bytes, $(llvm-ar-14 t "$f" | wc -l) members)"
  cmds=("$binspy /ALL $f" "llvm-readobj-14 --all $f")
  command -v x86_64-w64-mingw32-objdump >/dev/null && cmds+=("x86_64-w64-mingw32-objdump -x $f")
  hyperfine --warmup 1 --runs 5 --style basic --output=null "${cmds[@]}"
done

echo "== linearity: /SYMBOLS /RELOCATIONS, 4000 against 16000 functions"
hyperfine --warmup 1 --runs 5 --style basic --output=null \
  "$binspy /SYMBOLS /RELOCATIONS $work/small.lib" "$binspy /SYMBOLS /RELOCATIONS $work/large.lib"
