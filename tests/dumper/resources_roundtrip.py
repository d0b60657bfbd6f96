#!/usr/bin/env python3
"""Round trip of rendered resources through llvm-rc-14, as a black box.

usage: resources_roundtrip.py BINSPY
Compiles resources_roundtrip.rc with llvm-rc-14, dumps the RES file with
BINSPY, compiles the dump again and compares every resource (type, name,
language and data bytes). Exits 77 (skipped) when llvm-rc-14 is missing.

Constructs left out of the script because their rendering cannot round-trip:
menu item flags (GRAYED, CHECKED, ...), ASCII accelerators without VIRTKEY and
NOINVERT, extended menus (llvm-rc-14 does not compile MENUEX), dialog MENU
statements (not accepted by llvm-rc-14), strings with non-ASCII characters
(escaped as \\x with the UTF-16 code, which llvm-rc reads in the code page).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def resources(path):
    with open(path, "rb") as f:
        data = f.read()
    out = []
    at = 32  # after the empty marker
    while at + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, at)
        pos = at + 8
        names = []
        for _ in range(2):
            if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
                names.append(struct.unpack_from("<H", data, pos + 2)[0])
                pos += 4
            else:
                end = pos
                while struct.unpack_from("<H", data, end)[0] != 0:
                    end += 2
                names.append(data[pos:end].decode("utf-16-le"))
                pos = end + 2
        pos = (pos + 3) & ~3
        language = struct.unpack_from("<H", data, pos + 6)[0]
        out.append((names[0], names[1], language, data[at + header:at + header + size]))
        at = (at + header + size + 3) & ~3
    return sorted(out, key=repr)


def main():
    binspy = sys.argv[1]
    rc = shutil.which("llvm-rc-14")
    if not rc:
        print("llvm-rc-14 is not installed; skipped")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        # llvm-rc reads any argument that begins with '/' as an option (a checkout
        # under "/c..." would read as the code-page switch), so it only ever sees
        # names relative to the temporary folder.
        shutil.copy(os.path.join(HERE, "resources_roundtrip.rc"), os.path.join(tmp, "source.rc"))
        first = os.path.join(tmp, "first.res")
        subprocess.run([rc, "-no-preprocess", "/FO", "first.res", "source.rc"], cwd=tmp, check=True)
        dump = subprocess.run([binspy, first], check=True, capture_output=True).stdout.decode("utf-8")
        lines = dump.split("\n")
        # The dump's own lines before the first resource: "Dump of" and "File type".
        script = "\n".join(l for l in lines if not l.startswith(("Dump of ", "File type: ")))
        script_path = os.path.join(tmp, "rendered.rc")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write("LANGUAGE 9, 1\n" + script)
        second = os.path.join(tmp, "second.res")
        made = subprocess.run([rc, "-no-preprocess", "/FO", "second.res", "rendered.rc"], cwd=tmp,
                              capture_output=True)
        if made.returncode != 0:
            sys.stdout.write(made.stdout.decode() + made.stderr.decode() + "\nrendered script:\n" + script)
            return 1
        a, b = resources(first), resources(second)
        ok = True
        for x, y in zip(a, b):
            if x != y:
                ok = False
                print(f"differs: {x[:3]}\n  first  {x[3].hex()}\n  second {y[3].hex()}")
        if len(a) != len(b):
            ok = False
            print(f"{len(a)} resources compiled first, {len(b)} from the rendering")
        if not ok:
            print("rendered script:\n" + script)
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
