#!/usr/bin/env bash
# Listing and decompressing every entry of a large MSZIP cabinet (generated
# text and binary files, 32 MB uncompressed by default): BINSPY (which
# decompresses each entry into memory to test its kind) against
# `cabextract -t` (decompresses and checks every entry without writing) and
# `cabextract -l` (lists only); then the peak memory of each (GNU time).
# usage: bench/cabinet_bench.sh [path/to/BINSPY] [megabytes]
# needs: scripts/setup --bench and --fixtures (hyperfine, GNU time, gcab), cabextract
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binspy=$(realpath "${1:-$root/build/dumper/BINSPY}")
megabytes=${2:-32}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
python3 - "$work/files" "$megabytes" <<'PY'
import os, random, sys
folder, total = sys.argv[1], int(sys.argv[2]) << 20
rng = random.Random(11)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(2000)]
n = 0
while total > 0:
    size = min(total, rng.randint(64 << 10, 2 << 20))
    if n % 3 == 2:
        data = bytes(rng.getrandbits(8) if rng.random() < 0.3 else 0 for _ in range(size))
    else:
        data = b" ".join(rng.choice(words) for _ in range(size // 5))[:size]
    open(os.path.join(folder, f"file{n:03}.dat"), "wb").write(data)
    total -= size
    n += 1
PY
cab="$work/large.cab"
(cd "$work/files" && gcab -c -z -n "$cab" *)
echo "== $(stat -c %s "$cab") bytes, $(ls "$work/files" | wc -l) entries"
cmds=("$binspy $cab" "cabextract -q -t $cab" "cabextract -q -l $cab")
hyperfine --warmup 1 --runs 5 --style basic --output=null "${cmds[@]}"
echo "== peak memory (maximum resident set size)"
for c in "${cmds[@]}"; do
  /usr/bin/time -f "%M KB  %e s  $c" $c > /dev/null
done
