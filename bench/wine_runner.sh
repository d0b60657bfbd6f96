#!/usr/bin/env bash
# XR_Run.exe's own cost under the compatibility layer: running a trivial
# Windows command (probe.exe exit 0) through the runner against starting the
# same command directly. Both run in one warm session (virtual display, a
# persistent wine server and a program that keeps the layer's desktop, as a
# user's session has, started once), with the parameter and control files
# rewritten before every run, outside the timing. Prints the table of times
# and the ratio of the means.
#   bench/wine_runner.sh [runs]        (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-30}"
scripts/setup --bench
scripts/setup --windows
scripts/build-windows x86_64
build="$PWD/build-windows/x86_64"
state=$(mktemp -d)
here="$PWD"
trap 'python3 "$here/tests/wine/wine_session.py" stop "$state"; rm -rf "$state"' EXIT
python3 tests/wine/wine_session.py start "$state" "$build/tests/wine/probe.exe"
eval "$(python3 -c 'import json, sys; s = json.load(open(sys.argv[1] + "/session.json")); print("export WINEPREFIX=%s DISPLAY=%s WINEDEBUG=-all" % (s["prefix"], s["display"]))' "$state")"
probe="Z:${build//\//\\}\\tests\\wine\\probe.exe"
cd "$state"
printf 'COMMAND %s exit 0\r\nCONTROL job.ctl\r\nMODE HIDE\r\n' "$probe" > job.template
prepare="sh -c 'cp job.template job.par && : > job.ctl'"
hyperfine -N --warmup 3 --runs "$runs" --prepare "$prepare" --export-json "$state/result.json" \
  -n "wine XR_Run.exe VRX job.par (runs probe.exe exit 0)" "wine $build/runner/XR_Run.exe VRX job.par" \
  -n "wine probe.exe exit 0" "wine $build/tests/wine/probe.exe exit 0"
python3 - "$state/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
runner, direct = (x["mean"] for x in r)
print("mean: through XR_Run.exe %.1f ms, directly %.1f ms; ratio %.2f; the runner's own share %.1f ms"
      % (runner * 1e3, direct * 1e3, runner / direct, (runner - direct) * 1e3))
PY
