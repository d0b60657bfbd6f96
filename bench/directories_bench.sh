#!/usr/bin/env bash
# /ALL (which now ends with the load configuration, TLS, managed-code header
# and dependents) on the largest Mono assembly and the largest Wine DLL,
# against llvm-readobj-14 --all on the same files; then the new options alone
# against llvm-readobj-14's matching options on the largest Wine DLL.
# usage: bench/directories_bench.sh [path/to/BINSPY]   (needs scripts/setup --bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binspy=${1:-$root/build/dumper/BINSPY}
assembly=$(ls -S /usr/lib/mono/4.5/*.dll /usr/lib/mono/gac/*/*/*.dll 2>/dev/null | head -1 || true)
wine=$(ls -S /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*.dll | head -1 || true)
for f in "$assembly" "$wine"; do
  echo "== $f ($(stat -c %s "$f") bytes)"
  hyperfine --warmup 1 --runs "${RUNS:-5}" -N --export-markdown /dev/stdout \
    "$binspy /ALL $f" "llvm-readobj-14 --all $f" | tail -3
done
echo "== the new dumps alone on $wine"
hyperfine --warmup 1 --runs "${RUNS:-10}" -N --export-markdown /dev/stdout \
  "$binspy /LOADCONFIG /TLS /CLRHEADER /DEPENDENTS /DEBUG $wine" \
  "llvm-readobj-14 --coff-load-config --coff-tls-directory --coff-debug-directory --coff-imports $wine" | tail -3
