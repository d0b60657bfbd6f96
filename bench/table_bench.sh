#!/usr/bin/env bash
# The table engine against python3-dbf on the same work: appending N records
# of 8 fields (text, numbers, a date, a logical) to a new table, then reading
# every field of every record; then building an index on N keys with a
# progress callback, at N and N/4 keys to show the growth. The scan opens the
# table exclusively and read-only (python3-dbf takes no lock at all); a
# shared open reads every record afresh, as other writers may change it.
#   bench/table_bench.sh [N]     (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
n="${1:-1000000}"
scripts/setup --bench
scripts/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++20 -I. bench/table_bench.cpp build/platform/libxr_platform.a -lpthread -o "$work/table_bench"
py=python3
python3 -c 'import dbf' 2>/dev/null || py=/usr/bin/python3
cat > "$work/peer.py" <<'PY'
import sys, datetime, dbf
step, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if step == 'append':
    t = dbf.Table(path, 'name C(20); city C(10); amount N(10,2); qty N(6,0); day D; flag L; '
                  'note C(30); rate N(12,4)', dbf_type='db3')
    t.open(dbf.READ_WRITE)
    for i in range(n):
        k = (i * 7919) % n
        t.append(('name %d' % k, 'city', i * 0.25, i % 1000,
                  datetime.date(2000 + i % 25, 1 + i % 12, 1 + i % 28), i % 2 == 0,
                  'a note of some length', i / 7.0))
    t.close()
else:
    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    total, text = 0, 0
    for r in t:
        for v in r:
            if isinstance(v, (int, float)) and not isinstance(v, bool):
                total += v
            elif isinstance(v, str):
                text += len(v)
    t.close()
    print(len(t), 'records', round(total, 2), text)
PY
cd "$work"
hyperfine -N --runs 1 --export-json append.json \
  -n "table engine: append $n" "$work/table_bench append $n ours.dbf" \
  -n "python3-dbf: append $n" "$py $work/peer.py append $n theirs.dbf"
hyperfine -N --runs 1 --export-json scan.json \
  -n "table engine: scan $n" "$work/table_bench scan ours.dbf" \
  -n "python3-dbf: scan $n" "$py $work/peer.py scan $n theirs.dbf"
"$work/table_bench" scan ours.dbf
"$py" "$work/peer.py" scan "$n" theirs.dbf
/usr/bin/time -f "index of $n keys: %e s, %M KB peak" "$work/table_bench" index ours.dbf
"$work/table_bench" append $((n / 4)) quarter.dbf
/usr/bin/time -f "index of $((n / 4)) keys: %e s, %M KB peak" "$work/table_bench" index quarter.dbf
python3 - append.json scan.json <<'PY'
import json, sys
# Wall time and processor time (user + system): on a shared machine the
# second is the steadier measure of the work done.
for f in sys.argv[1:]:
    ours, theirs = json.load(open(f))["results"]
    cpu = lambda r: r["user"] + r["system"]
    print("%s: table engine %.2f s (cpu %.2f s), python3-dbf %.2f s (cpu %.2f s), ratio %.1fx (cpu %.1fx)"
          % (f[:-5], ours["mean"], cpu(ours), theirs["mean"], cpu(theirs), theirs["mean"] / ours["mean"],
             cpu(theirs) / cpu(ours)))
PY
