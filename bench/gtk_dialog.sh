#!/usr/bin/env bash
# The GTK surface's cost: xreval showing the option window (its main window,
# the dialog with its title, message and two choice buttons) and answering
# one scripted key (Escape), drawn by the GTK surface on a virtual X display
# with a window manager, against the same run on the model alone
# (XR_SURFACE=model). Whole processes, so GTK's start (libraries, display
# connection, theme) is counted. Prints hyperfine's table and the means.
#   bench/gtk_dialog.sh [runs]        (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-30}"
scripts/setup --bench
scripts/setup
scripts/build >/dev/null
xreval="$PWD/build/tools/xreval"
state=$(mktemp -d)
exec 3>"$state/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$state"' EXIT
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$state/display")"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
dialog="XR_OPCION('Borrar el archivo?', 'NO SI', 5, '', 'Pregunta')"
hyperfine -N --warmup 3 --runs "$runs" --export-json "$state/result.json" \
  -n "GTK surface" "$xreval --window --input 'key ESC' \"$dialog\"" \
  -n "model alone" "env XR_SURFACE=model $xreval --window --input 'key ESC' \"$dialog\""
python3 - "$state/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
gtk, model = (x["mean"] for x in r)
print("mean: GTK surface %.1f ms, model alone %.1f ms; ratio %.2f; the surface's own share %.1f ms"
      % (gtk * 1e3, model * 1e3, gtk / model, (gtk - model) * 1e3))
PY
