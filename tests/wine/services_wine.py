#!/usr/bin/env python3
"""The system services of the Win32 backends under the compatibility layer,
driven through xreval.exe as a program's action texts call the library, and
read back through the Win32 API by sysprobe.exe (or the layer's own reg
tool). One group of checks per service; message boxes the library shows are
real modal windows, answered by probe.exe.

usage: services_wine.py registry|shell|fonts|mail|media|interrupt XREVAL.exe SYSPROBE.exe PROBE.exe BINSPY.exe
"""
import os
import shutil
import subprocess
import sys
import tempfile

import winetest

XREVAL = SYSPROBE = PROBE = BINSPY = ""
HKCU = 2147483649
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def lines(data):
    return data.decode("latin-1").replace("\r\n", "\n").split("\n")[:-1]


def xreval(work, *exprs, env=None):
    r = winetest.run(XREVAL, *exprs, cwd=work, env=env)
    check(r.returncode == 0, "xreval %r: exit code %d, %r" % (exprs, r.returncode, r.stderr))
    return lines(r.stdout)


def xreval_with_boxes(work, count, *exprs):
    """Runs xreval.exe while probe.exe answers `count` boxes; their texts."""
    proc = winetest.start(XREVAL, *exprs, cwd=work)
    boxes = []
    try:
        for _ in range(count):
            box = winetest.run(PROBE, "box", "60000", cwd=work)
            fields = dict(l.split("=", 1) for l in lines(box.stdout) if "=" in l)
            boxes.append(fields.get("text", "none"))
        out, err = proc.communicate(timeout=90)
    finally:
        if proc.poll() is None:  # a box nobody answered must not outlive the test
            proc.kill()
    check(proc.returncode == 0, "xreval %r: exit code %d, %r" % (exprs, proc.returncode, err))
    return lines(out), boxes


def reg(*args):
    return winetest.run("reg", *args, timeout=60)


def regget(key, name, root=HKCU):
    r = winetest.run(SYSPROBE, "regget", str(root), key, name)
    return dict(l.split("=", 1) for l in lines(r.stdout))


def registry(work):
    key = "Software\\XRWineTest"
    reg("delete", "HKCU\\" + key, "/f")
    out = xreval(work, "XR_SETREG(%d, '%s\\Sub', 'Cuenta', 12)" % (HKCU, key),
                 "XR_SETREG(%d, '%s\\Sub', 'Activo', .T.)" % (HKCU, key),
                 "XR_SETREG(%d, '%s\\Sub', 'Vacio', '')" % (HKCU, key),
                 "XR_GETREG(%d, '%s\\SUB', 'cuenta')" % (HKCU, key.lower()),
                 "XR_GETREG(%d, '%s\\Sub', 'Nada')" % (HKCU, key))
    check(out == ["", "", "", "12", ""], "set and get %r" % out)
    # What the system's registry holds: string values with their terminating zero.
    check(regget(key + "\\Sub", "Cuenta") == {"type": "1", "bytes": "313200"}, "Cuenta %r" % regget(key + "\\Sub", "Cuenta"))
    check(regget(key + "\\Sub", "Activo") == {"type": "1", "bytes": "2E542E00"}, "Activo")
    check(regget(key + "\\Sub", "Vacio") == {"type": "1", "bytes": "00"}, "the empty text is one zero byte")
    # A value another program wrote is read back; deletions reach the registry.
    reg("add", "HKCU\\" + key + "\\Sub", "/v", "Otro", "/d", "de afuera", "/f")
    out = xreval(work, "XR_GETREG(%d, '%s\\Sub', 'Otro')" % (HKCU, key),
                 "XR_DELREGVAL(%d, '%s\\Sub', 'Cuenta')" % (HKCU, key),
                 "XR_DELREGKEY(%d, '%s', 'Sub')" % (HKCU, key))
    check(out == ["de afuera", "", ""], "read and delete %r" % out)
    check(regget(key + "\\Sub", "Cuenta").get("missing") == "2", "value and key deleted")
    check(reg("query", "HKCU\\" + key).returncode == 0, "the parent key stays")
    # A key that cannot be opened: the stop box with the system's code, then
    # the log line shown with the call stack; "*ERROR*" for a read.
    out, boxes = xreval_with_boxes(work, 4, "XR_DELREGVAL(%d, '%s\\Nada', 'X')" % (HKCU, key),
                                   "XR_GETREG(99, 'Software', 'X')")
    check(out == ["", "*ERROR*"], "failed opens %r" % out)
    check(boxes[0] == "Error creating TReg32 object (2)" and boxes[2] == "Error creating TReg32 object (6)",
          "stop boxes %r" % boxes)
    for b in (boxes[1], boxes[3]):
        check(b.endswith("The requested internal function is only execute with Administrator User Atributes, but "
                         "you user is not Administrator\\n") and "Stack(" in b, "log box %r" % b)
    reg("delete", "HKCU\\" + key, "/f")


def shell(work):
    # A handler registered for an extension of our own, and the plain-text
    # rule: Notepad itself, found as its window and closed again.
    handler = os.path.join(work, "xrthandler.exe")
    shutil.copy(SYSPROBE, handler)
    classes = "HKLM\\Software\\Classes\\"
    reg("add", classes + ".xrt", "/ve", "/d", "XRWineTest.File", "/f")
    reg("add", classes + "XRWineTest.File\\shell\\open\\command", "/ve", "/d", '"%s" "%%1"' % windows_path(handler), "/f")
    for name in ("doc.xrt", "report.TXT"):
        with open(os.path.join(work, name), "w") as f:
            f.write("x\r\n")
    out, boxes = xreval_with_boxes(work, 2, "XR_EXECUTE('doc.xrt', '')", "XR_EXECUTE('falta.xrt', '')",
                                   "XR_EXECUTE('doc.sinasociar', '')")
    check(out == ["0000000000", "00000000-1", "00000000-1"], "results %r" % out)
    check(boxes[0].endswith("XR_EXECUTE(39): Windows no encuentra el archivo seleccionado\\n"), "missing %r" % boxes)
    check(boxes[1].endswith("XR_EXECUTE(39): Windows no encuentra el archivo seleccionado\\n"),
          "a missing file of no type is missing, too: %r" % boxes)
    recorded = os.path.join(work, "xrthandler.exe.txt")
    for _ in range(100):
        if os.path.exists(recorded):
            break
        subprocess.run(["sleep", "0.1"])
    with open(recorded) as f:
        check(f.read() == '"%s" "%s"\n' % (windows_path(handler), windows_path(os.path.join(work, "doc.xrt"))),
              "the handler's command line")
    with open(os.path.join(work, "plain.zzq"), "w") as f:
        f.write("x")
    out, boxes = xreval_with_boxes(work, 1, "XR_EXECUTE('plain.zzq', '')")
    check(out == ["00000000-1"] and boxes[0].endswith("Este tipo de archivo no tiene programa asociado\\n"),
          "no association %r %r" % (out, boxes))
    # Notepad inherits the streams: the result is read from a file, not a pipe.
    with open(os.path.join(work, "out.txt"), "wb") as f:
        code = subprocess.run(winetest.command(XREVAL, "XR_EXECUTE('report.TXT', '')"), cwd=work,
                              env=winetest.session_env(), stdout=f, stderr=f, stdin=subprocess.DEVNULL,
                              timeout=60).returncode
    with open(os.path.join(work, "out.txt"), "rb") as f:
        check(code == 0 and lines(f.read()) == ["0000000000"], "report.TXT")
    notepad = lines(winetest.run(SYSPROBE, "window", "Notepad", "60000", cwd=work).stdout)
    check(len(notepad) == 2 and "report.TXT" in notepad[0] and notepad[1] == "closed",
          "Notepad shows the report: %r" % notepad)
    reg("delete", classes + ".xrt", "/f")
    reg("delete", classes + "XRWineTest.File", "/f")


def fonts(work):
    subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "make_font.py"),
                    os.path.join(work, "xrt.ttf"), "XR Wine Test"], check=True)
    r = winetest.run(SYSPROBE, "fonts", "xrt.ttf", "XR Wine Test", cwd=work)
    got = lines(r.stdout)
    # Fonts are the process's own under the layer (no other program sees them),
    # so the program that installs them reads them back. A private font is
    # listed here too: the layer does not keep not-enumerated fonts out.
    check(got == ["before listed=0", "shared add=0 listed=1", "shared remove=0 listed=0",
                  "private add=0 listed=1", "private remove=0 listed=0", "remove again=-1"], "fonts %r" % got)
    r = winetest.run(SYSPROBE, "fonts", "falta.ttf", "XR Wine Test", cwd=work)
    check(lines(r.stdout) == ["before listed=0", "shared add=-1 listed=0", "shared remove=-1 listed=0",
                              "private add=-1 listed=0", "private remove=-1 listed=0", "remove again=-1"],
          "missing font file %r" % r.stdout)


def mail(work):
    send = ("XR_SENDMAIL(%d, 1, @s, 'Asunto', 'Texto', 'Yo', 'yo@example.org', 'Vos', 'vos@example.org', '', '', "
            "'doc.txt')")
    with open(os.path.join(work, "doc.txt"), "w") as f:
        f.write("x")
    # No mail client at all: the system's Simple MAPI library left out.
    env = winetest.session_env({"WINEDLLOVERRIDES": "mapi32=d"})
    out = xreval(work, "s := ''", send % 2, "s", send % 1, "s", env=env)
    check(out[1:] == ["0000000101", "XR_SendMail ERROR: Modo: MAPI, Unable to load library MAPI32.DLL"] * 2,
          "without the library %r" % out)
    # The library without a default client: no logon, nothing handed to anyone.
    key = "HKLM\\Software\\Clients\\Mail"
    before = reg("query", key, "/ve").stdout
    reg("delete", key, "/ve", "/f")
    try:
        out = xreval(work, "s := ''", send % 2, "s", send % 1, "s")
        check(out[1:] == ["0000000105", "XR_SendMail ERROR: Modo: MAPI, Unable to Logon into Default eMail Client"] * 2,
              "without a client %r" % out)
    finally:
        for line in lines(before):
            if "REG_SZ" in line:
                reg("add", key, "/ve", "/d", line.split("REG_SZ", 1)[1].strip(), "/f")


def media(work):
    player = winetest.start(SYSPROBE, "mciwnd", "60000", cwd=work)
    handle = player.readline().decode().strip()
    check(handle.isdigit(), "player window %r" % handle)
    ops = [17, 18, 19, 1, 2, 3, 4, 6, 7, 8, 11, 12, 14, 15, 13, 16, 20, 25]
    out = xreval(work, *["XR_MCIFUNC(%s, %d, 5)" % (handle, op) for op in ops], "XR_MCIFUNC(12345, 1)",
                 "XR_MCIFUNC(%s, 5)" % handle)
    # What the system's MCI window answers with no medium open: the queries
    # and closing the medium 0, the commands 257 (no such device), the
    # settings 0; operations 13, 16, 20 and 25 answer 0 whatever; no window
    # at all: 306, the device is not installed.
    want = {17: 0, 18: 0, 19: 0, 1: 257, 2: 257, 3: 257, 4: 0, 6: 257, 7: 257, 8: 257, 11: 257, 12: 257, 14: 0,
            15: 0, 13: 0, 16: 0, 20: 0, 25: 0}
    check(out[:len(ops)] == ["%010d" % want[op] for op in ops], "answers %r" % out)
    check(out[len(ops):] == ["0000000306", "0000000000"], "no window, close %r" % out[len(ops):])
    rest, _ = player.communicate(timeout=60)
    check(player.returncode == 0 and b"destroyed" in rest, "the close message destroys the window: %r" % rest)


def interrupt(work):
    abort = b"BINSPY: aborted by user.\n"
    image = os.path.join(work, "big.exe")
    subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "..", "fixtures", "gen",
                                                 "make_large_image.py"), image, "6"], check=True)
    full = winetest.run(BINSPY, "/HEADERS", "/RAWDATA", "big.exe", cwd=work).stdout
    check(full.endswith(b"  200000 .text\n"), "the whole dump")
    for sink in ("pipe", "file"):
        # The layer now and then leaves a process that ended itself from its
        # interrupt thread alive, its output complete (about one run in ten
        # into a file, seen with both threads ending it): such a run is
        # repeated, at most twice.
        for attempt in range(3):
            r = winetest.run(SYSPROBE, "ctrlc", sink, "out.txt", "0", BINSPY, "/HEADERS", "/RAWDATA", "big.exe",
                             cwd=work)
            report = dict(l.split("=", 1) for l in lines(r.stdout) if "=" in l)
            if report.get("ended") == "1":
                break
            print("Ctrl+C into a %s: the process did not end (%r), run again" % (sink, report))
        with open(os.path.join(work, "out.txt"), "rb") as f:
            got = f.read()
        problems = []
        if report != {"sent": "1", "ended": "1", "code": "1"}:
            problems.append("event and exit code %r" % report)
        if not got.endswith(abort) or got.count(abort) != 1:
            problems.append("the abort line is not last and once: %r" % got[-80:])
        body = got[: -len(abort)]
        if not full.startswith(body) or len(body) >= len(full):
            problems.append("the text before the abort line is not a shorter prefix of the dump")
        for p in problems:
            check(False, "Ctrl+C into a %s: %s" % (sink, p))


if __name__ == "__main__":
    area = sys.argv[1]
    XREVAL, SYSPROBE, PROBE, BINSPY = (os.path.abspath(p) for p in sys.argv[2:6])
    with tempfile.TemporaryDirectory(prefix="xrwine") as work:
        globals()[area](work)
    for f in failures:
        print("FAIL:", f)
    print("%s: %s" % (area, "failed" if failures else "passed"))
    sys.exit(1 if failures else 0)
