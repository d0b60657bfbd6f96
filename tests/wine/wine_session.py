#!/usr/bin/env python3
"""Starts or stops the session the tests of one group share: a virtual X
display and a persistent wine server over a prefix kept in the build folder,
so that only the first program pays for the cold start.

With KEEPER (probe.exe) one program of the desktop stays for the whole
session, as a user's session always has some: the layer ends its desktop
process whenever the last one ends, and the clipboard's content with it.

usage: wine_session.py start STATE_DIR [KEEPER.exe] | stop STATE_DIR
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time


def start(state, keeper=None):
    os.makedirs(state, exist_ok=True)
    prefix = os.path.join(state, "prefix")
    # A free display number chosen by the server itself, written to a pipe.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        xvfb.kill()
        print("the virtual display did not start")
        return 1
    display = ":" + number.decode().strip()
    with open(os.path.join(state, "session.json"), "w") as f:
        json.dump({"prefix": prefix, "display": display, "xvfb": xvfb.pid}, f)
    # No .NET or HTML engine in the prefix: nothing here needs them, and
    # their installers would only slow the first start down.
    env = dict(os.environ, WINEPREFIX=prefix, DISPLAY=display, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=")
    # A session of their own: the test driver ends every process left in the
    # group of the test that started them, and these must outlive it.
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                 start_new_session=True)
    began = time.monotonic()
    if not os.path.isdir(prefix):
        # A persistent server needs the prefix folder to run in (without it,
        # it ends at once and every program starts a short-lived server with
        # the prefix's services, which then hold that program's output
        # pipes). A new prefix is made first, under a server of its own that
        # ends when the making is done.
        subprocess.run(["wineboot", "-i"], timeout=300, **quiet)
        subprocess.run(["wineserver", "-w"], timeout=120, **quiet)
    subprocess.run(["wineserver", "-p"], **quiet)
    subprocess.run(["wineboot", "-i"], timeout=300, **quiet)
    if keeper:
        # Lives until the server ends it at the stop.
        subprocess.Popen(["wine", keeper, "keep"], **quiet)
    print("session on display %s, prefix ready in %.1f s" % (display, time.monotonic() - began))
    return 0


def stop(state):
    path = os.path.join(state, "session.json")
    if not os.path.exists(path):
        return 0
    with open(path) as f:
        s = json.load(f)
    env = dict(os.environ, WINEPREFIX=s["prefix"], DISPLAY=s["display"])
    subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    try:
        os.kill(s["xvfb"], signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.remove(path)
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    if not (args[:1] == ["start"] and len(args) in (2, 3) or args[:1] == ["stop"] and len(args) == 2) \
            or not shutil.which("wine"):
        print(__doc__)
        sys.exit(2)
    sys.exit(start(*args[1:]) if args[0] == "start" else stop(args[1]))
