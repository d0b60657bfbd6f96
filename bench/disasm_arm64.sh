#!/usr/bin/env bash
# ARM64 disassembly speed: BINSPY /DISASM against llvm-objdump-14 -d on the
# same ARM64 images of compiler output (tests/fixtures/gen/make_arm64_corpus.py:
# clang-14 -O2 for the Windows ARM64 target under several -march variants,
# linked by lld-link), output to /dev/null. Reported per image: user+system
# CPU time and peak memory of each, the ratio of CPU times, and BINSPY's CPU
# time per MB of code, so that two sizes show whether the time grows
# linearly and the memory stays flat. Images are kept in the work folder.
#
# usage: bench/disasm_arm64.sh [BINSPY] [copies...]
#   BINSPY  default build/dumper/BINSPY
#   copies  template copies per image, default "20 40" (about 1 and 2 MB of code)
# needs: clang-14, lld-link, llvm-14
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binspy="$(realpath "${1:-$root/build/dumper/BINSPY}")"
shift || true
sizes="${*:-20 40}"
work="${BENCH_WORK:-$root/build/bench-disasm}"
mkdir -p "$work"
runs=5

# CPU seconds (user + system, microsecond resolution) and peak resident KB of
# a command with its output to /dev/null, best of runs; each run in a process
# of its own, so that the peak is that command's.
measure() {
    python3 - "$runs" "$@" <<'PY'
import resource, subprocess, sys
runs, cmd = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = cpu if best is None else min(best, cpu)
print(f"{best:.4f} {after.ru_maxrss}")
PY
}

for copies in $sizes; do
    image="$work/arm64-$copies.dll"
    if [ ! -f "$image" ]; then
        python3 "$root/tests/fixtures/gen/make_arm64_corpus.py" "$work/arm64-$copies" "$copies"
        mv "$work/arm64-$copies/corpus_arm64.dll" "$image"
        rmdir "$work/arm64-$copies"
    fi
    text=$(llvm-readobj-14 --sections "$image" | awk '/Name: .text/{t=1} t&&/RawDataSize/{print $2; exit}')
    read -r ours ours_rss < <(measure "$binspy" /DISASM "$image")
    read -r peer peer_rss < <(measure llvm-objdump-14 -d "$image")
    python3 - "$image" "$text" "$ours" "$ours_rss" "$peer" "$peer_rss" <<'PY'
import sys
image, text, ours, ours_rss, peer, peer_rss = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
mb = text / 1e6
print(f"{image}: .text {mb:.2f} MB")
print(f"  BINSPY        {ours:7.3f} s CPU  {ours / mb:6.3f} s/MB  peak {ours_rss / 1024:7.1f} MB")
print(f"  llvm-objdump  {peer:7.4f} s CPU  {peer / mb:6.4f} s/MB  peak {peer_rss / 1024:7.1f} MB")
print(f"  BINSPY is {peer / ours:.1f}x as fast in CPU time")
PY
done
