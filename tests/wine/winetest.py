"""What every test under the compatibility layer shares: the session (prefix,
virtual display) that wine_session.py started for the test group, and running
a Windows program in it."""
import json
import os
import subprocess

STATE = os.environ.get("XR_WINE_STATE", "")
WINE = os.environ.get("XR_WINE", "wine")


def session_env(extra=None):
    """The environment of a program run in the session."""
    env = dict(os.environ)
    with open(os.path.join(STATE, "session.json")) as f:
        s = json.load(f)
    env.update(WINEPREFIX=s["prefix"], DISPLAY=s["display"], WINEDEBUG="-all", TZ="UTC", LC_ALL="C")
    if extra:
        env.update(extra)
    return env


def command(program, *args):
    return [WINE, program, *args]


def run(program, *args, cwd=None, timeout=120, env=None):
    try:
        return subprocess.run(command(program, *args), cwd=cwd, env=env or session_env(), capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        # What the program had printed, and what the session's processes were
        # doing, for the report of a run that hung.
        print("%s %s: no end after %d s; it printed %r %r" % (os.path.basename(program), " ".join(args), timeout,
                                                            e.stdout, e.stderr))
        ps = subprocess.run(["ps", "-eo", "pid,ppid,etime,time,stat,args"], capture_output=True, text=True)
        print("\n".join(l for l in ps.stdout.splitlines() if "PID" in l or ".exe" in l or "wine" in l))
        raise


def start(program, *args, cwd=None, env=None):
    return subprocess.Popen(command(program, *args), cwd=cwd, env=env or session_env(), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
