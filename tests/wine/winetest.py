"""What every test under the compatibility layer shares: the session (prefix,
virtual display) that wine_session.py started for the test group, and running
a Windows program in it."""
import json
import os
import subprocess
import tempfile
import time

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


class Started:
    """A program started in the session. Its output goes to files, not pipes:
    a process of the layer that the program happens to start (the desktop, a
    service) inherits the program's output handles and lives on, and a pipe
    would only end with it."""

    def __init__(self, argv, cwd=None, env=None, stdin=subprocess.DEVNULL):
        self._out, self._err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self._seen = 0
        self._result = None
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env or session_env(), stdout=self._out, stderr=self._err,
                                     stdin=stdin)

    @property
    def returncode(self):
        return self.proc.returncode

    def poll(self):
        return self.proc.poll()

    def kill(self):
        self.proc.kill()

    def communicate(self, timeout=None):
        """Waits for the program to end; its standard output and error (the
        files are closed then: asked again, the same answer)."""
        self.proc.wait(timeout)
        if self._result is None:
            self._result = self.printed()
            self._out.close()
            self._err.close()
        return self._result

    def printed(self):
        """What it has written so far to its standard output and error."""
        return _whole(self._out), _whole(self._err)

    def readline(self, timeout=60):
        """The next line of its standard output, as soon as it is written."""
        until = time.monotonic() + timeout
        while True:
            ended = self.proc.poll() is not None
            rest = os.pread(self._out.fileno(), 1 << 20, self._seen)
            end = rest.find(b"\n")
            if end >= 0 or ended or time.monotonic() > until:
                line = rest[: end + 1] if end >= 0 else rest
                self._seen += len(line)
                return line
            time.sleep(0.05)


def _whole(f):
    f.seek(0)
    return f.read()


def run(program, *args, cwd=None, timeout=120, env=None):
    p = Started(command(program, *args), cwd=cwd, env=env)
    try:
        out, err = p.communicate(timeout)
    except subprocess.TimeoutExpired:
        # What the program had printed, and what the session's processes were
        # doing, for the report of a run that hung.
        print("%s %s: no end after %d s; it printed %r %r" % (os.path.basename(program), " ".join(args), timeout,
                                                            *p.printed()))
        ps = subprocess.run(["ps", "-eo", "pid,ppid,etime,time,stat,args"], capture_output=True, text=True)
        print("\n".join(l for l in ps.stdout.splitlines() if "PID" in l or ".exe" in l or "wine" in l))
        p.kill()
        p.communicate()
        raise
    return subprocess.CompletedProcess(command(program, *args), p.returncode, out, err)


def start(program, *args, cwd=None, env=None):
    return Started(command(program, *args), cwd=cwd, env=env)
