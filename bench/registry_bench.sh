#!/usr/bin/env bash
# The POSIX registry store on a deep key (through xreval): one value written
# under a key path of DEPTH levels, then read back, in a store of its own
# under a temporary configuration folder. The store keeps each key's own
# name once, so both steps grow with the names, not with depth times path.
# usage: bench/registry_bench.sh [depth] [runs]     (default 512, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
depth=${1:-512}
runs=${2:-10}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target xreval >/dev/null
xreval=$PWD/build/tools/xreval
work=$(mktemp -d /tmp/xrregistry.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work"
path=$(python3 -c "print('\\\\'.join('k%d' % (i % 10) for i in range($depth)))")
hyperfine --warmup 1 --runs "$runs" \
  --prepare "rm -rf $work/xr-registry" \
  -n "write at depth $depth" "$xreval \"XR_SETREG(2147483649, '$path', 'V', 'x')\"" \
  -n "write and read at depth $depth" \
  "$xreval \"XR_SETREG(2147483649, '$path', 'V', 'x')\" \"XR_GETREG(2147483649, '$path', 'V')\""
ls -l "$work/xr-registry" 2>/dev/null || true
