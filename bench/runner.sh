#!/usr/bin/env bash
# Whole-process cost of XR_Run: running `true` through the runner (parameter
# file read and deleted, control file locked and deleted, process start and
# wait) against starting `true` directly. Both are timed without a shell; the
# parameter and control files are rewritten before every run, outside the
# timing. A third line times a shell that starts `true` and waits for it; a
# fourth the true floor for any runner, two process starts: a minimal static
# program (built here from a few lines of C) that starts the command with
# posix_spawn and waits. Prints hyperfine's table and the ratios of the means.
#   bench/runner.sh [runs]        (default 300)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-300}"
scripts/setup --bench
scripts/build
runner="$PWD/build/runner/XR_Run"
truebin="$(type -P true)"  # the shell must fork and exec it, not use its builtin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/spawn_wait.c" <<'C'
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
int main(int argc, char** argv) {
    pid_t pid;
    int status;
    if (argc < 2 || posix_spawn(&pid, argv[1], 0, 0, argv + 1, environ) != 0) return 127;
    if (waitpid(pid, &status, 0) < 0) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
C
cc -O2 -static -o "$work/spawn_wait" "$work/spawn_wait.c"
cd "$work"
prepare="sh -c 'printf \"COMMAND true\\r\\nCONTROL job.ctl\\r\\nMODE HIDE\\r\\n\" > job.par && : > job.ctl'"
hyperfine -N --warmup 20 --runs "$runs" --prepare "$prepare" \
  --export-json "$work/result.json" \
  -n "XR_Run VRX job.par (runs true)" "$runner VRX job.par" \
  -n "true" "true" \
  -n "sh starting true and waiting" "sh -c '$truebin; :'" \
  -n "posix_spawn of true and wait, static (floor)" "$work/spawn_wait $truebin"
python3 - "$work/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
runner, direct, shell, floor = (x["mean"] for x in r)
print("mean: XR_Run %.3f ms, true %.3f ms, shell start-and-wait %.3f ms, posix_spawn floor %.3f ms"
      % (runner * 1e3, direct * 1e3, shell * 1e3, floor * 1e3))
print("ratio XR_Run / true: %.2f; XR_Run / shell: %.2f; XR_Run / floor: %.2f"
      % (runner / direct, runner / shell, runner / floor))
PY
