#!/usr/bin/env python3
"""The GUI support library driven from the command line through xreval, as
a program's action texts drive it: a message catalogue from its source file
to its table and index, registry values, fonts. HOME and the configuration
and data folders point into a temporary folder."""
import os
import subprocess
import sys
import tempfile

XREVAL = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def run(work, exprs, options=()):
    env = {"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "cfg"), "XDG_DATA_HOME": os.path.join(work, "data"),
           "PATH": "/usr/bin:/bin", "TZ": "UTC"}
    p = subprocess.run([XREVAL] + list(options) + [e.encode("cp1252") for e in exprs], cwd=work, env=env,
                       capture_output=True)
    check(p.returncode == 0, f"xreval failed: {p.stderr!r}")
    return p.stdout.decode("cp1252").split("\n")[:-1], p.stderr.decode("cp1252")


SOURCE = "\r\n".join([
    "* catálogo de prueba", "=====", ".NUM 00012", ".NEW 1.0", ".UPG 1.1", ".TIP N", ".RES S", ".ALA N",
    ".TEX El valor es @.NVAL.@", ".EXP Primera", ".EXP segunda", ".SYS nada", ".USR nada", ".MOD prueba", "-----", ""])
STRUCT = ("{{'MSG_NUM','N',5,0},{'MSG_NEW','C',4,0},{'MSG_UPG','C',20,0},{'MSG_TIPO','C',1,0},"
          "{'MSG_RESP','C',1,0},{'MSG_ALARMA','C',1,0},{'MSG_TEXTO','C',80,0},{'MSG_EXPLIC','C',60,0},"
          "{'MSG_SISACC','C',20,0},{'MSG_USRACC','C',20,0},{'MSG_MODULO','C',20,0}}")

with tempfile.TemporaryDirectory() as work:
    # The catalogue: compiled, then read back through its index.
    out, err = run(work, [
        f"DBCREATE('APP_MSG', {STRUCT})", f"MEMOWRIT('APP_MSG01.HLP', '{SOURCE}')",
        "XR_MSGUP('APP', '1', '0', 'OFF')",
        "DBUSEAREA(.T., , 'APP_MSG')", "DBSETINDEX('APP_MSG01')", "DBSEEK(12)", "FIELDGET('MSG_EXPLIC')",
        "FIELDGET('MSG_UPG')", "DBCLOSEAREA()"])
    out = [o.rstrip() for o in out]
    check(out[1:] == [".T.", ".T.", "", "", ".T.", " Primera segunda", " 1.1", ""], f"catalogue {out!r}")
    check(os.path.exists(os.path.join(work, "APP_MSG01.NTX")), "index file")
    check(not os.path.exists(os.path.join(work, "MSG_TEMP.DBF")), "work table removed")
    check(err == "", f"no boxes with display OFF: {err!r}")
    # The message shown in the option window, closed with Enter.
    out, err = run(work, ["XR_WANCHO := 800", "XR_WALTO := 600", "XR_WCOL := 0", "XR_WFIL := 0",
                          "XR_WLIENZO := 800", "NVAL := 7", "XR_MSG('APP', 12, 5)", "XR_MSG('APP', 99, 5)"],
                   ["--window", "--trace", "--input", "key ENTER"])
    check(out[-2:] == [".T.", "00000000-1"], f"shown message {out!r}")
    check('"APP00012 INFORMACION' in err and "El valor es 7" in err, f"option window {err!r}")
    check("MSG005: ERROR EN MENSAJE 00099" in err, "missing message logged")
    # A sequence error is reported with its line.
    with open(os.path.join(work, "APP_MSG02.HLP"), "w") as f:
        f.write(".NEW 1.0\n")
    out, err = run(work, ["XR_MSGUP('APP', '1', '0', 'OFF')"])
    check(out == [".F."], f"failed compile {out!r}")
    check("MUP003E: EN SECUENCIA EN LINEA 16, SE ESPERABA .NUM" in err, f"sequence error {err!r}")
    check("MUP006E: REFRESH DE BASE DE MENSAJES TERMINADO CON ERROR..." in err, "closing box")

    # Registry values persist from one run to the next.
    user = "2147483649"
    run(work, [f"XR_SETREG({user}, 'Software\\Prueba', 'Cuenta', 12)",
               f"XR_SETREG({user}, 'Software\\Prueba', 'Activo', .T.)"])
    out, err = run(work, [f"XR_GETREG({user}, 'Software\\Prueba', 'Cuenta')",
                          f"XR_GETREG({user}, 'software\\prueba', 'ACTIVO')",
                          f"XR_GETREG({user}, 'Software\\Prueba', 'Nada')",
                          f"XR_DELREGVAL({user}, 'Software\\Prueba', 'Cuenta')",
                          f"XR_GETREG({user}, 'Software\\Prueba', 'Cuenta')",
                          f"XR_DELREGKEY({user}, 'Software\\Otra', 'X')"])
    check(out == ["12", ".T.", "", "", "", ""], f"registry {out!r}")
    check("Error creating TReg32 object (2)" in err, f"missing key reported {err!r}")
    check(os.path.exists(os.path.join(work, "cfg", "xr-registry", "HKEY_CURRENT_USER")), "registry file")

    # Fonts and the information box.
    with open(os.path.join(work, "F.ttf"), "wb") as f:
        f.write(b"\x00\x01\x00\x00" + b"\x00" * 60)
    out, err = run(work, ["XR_ADDFONT('F.ttf')"])
    check(os.path.exists(os.path.join(work, "data/fonts/xr/F.ttf")), "font installed")
    out2, err = run(work, ["XR_REMOVEFONT('F.ttf')", "XR_ADDFONT('G.ttf', .T.)", "XR_MSGINFO(5, 'Cinco')"])
    check(out + out2 == ["0000000000", "0000000000", "00000000-1", ""], f"fonts {out + out2!r}")
    check(not os.path.exists(os.path.join(work, "data/fonts/xr/F.ttf")), "font removed")
    check("Cinco" in err and "0000000005" in err, f"information box {err!r}")

    # Rich text and the clipboard: the memo position leaves the clipboard as it was.
    out, err = run(work, ["COPYTOCLIPBOARD('antes')", "r := XR_TXT2RTF('Hola mundo')", "p := XR_RTF2MEMOPOS(r, 3)",
                          "SUBSTR(r, p, 2)", "XR_RTF2TXT(XR_GETRTFCLIPBOARD())",
                          "XR_RTF2TXT('{\\rtf1 {\\b Hola}}')"])
    check(out[-3:] == ["la", "antes", "Hola"], f"rich text {out!r}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
