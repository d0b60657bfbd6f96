# Sourced by the disassembly benchmarks: the generated C is written once as
# parts under the work folder and each part compiled once per target, the
# parts side by side (one clang per processor), so a large image is quick to
# build and, once built, kept.
#
# disasm_parts NAME CLANG_ARGUMENTS...
#   needs root, work, functions; prints the objects' paths, one a line.
disasm_parts() {
    local name="$1"
    shift
    local parts=16
    local src="$work/src$functions-$parts"
    local out="$work/$name$functions-$parts"
    if [ ! -f "$src/complete" ]; then
        mkdir -p "$src"
        python3 "$root/bench/disasm_gen.py" "$functions" "$parts" "$src"
        touch "$src/complete"
    fi
    mkdir -p "$out"
    local k
    for ((k = 0; k < parts; k++)); do
        [ -f "$out/part$k.o" ] || echo "$k"
    done | xargs -r -P "$(nproc)" -I{} \
        sh -c 'clang-14 "$@" -c "$0/part{}.c" -o "$1/part{}.o.tmp" && mv "$1/part{}.o.tmp" "$1/part{}.o"' \
        "$src" "$out" "$@" >&2
    for ((k = 0; k < parts; k++)); do
        echo "$out/part$k.o"
    done
}
