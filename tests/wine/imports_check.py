#!/usr/bin/env python3
"""Checks the 32-bit programs with our own dumper (the 64-bit BINSPY.exe under
the compatibility layer, as this machine runs no 32-bit program): each is an
i386 image, imports only from the system's own DLLs (the toolchain's runtime is
linked in, so no DLL of it must travel along), and imports the system calls
its platform backends are built on.

usage: imports_check.py BINSPY.exe I686_BUILD_DIR

Exit code 77 (skipped) when that folder holds no build at all (only the
64-bit flavour was built); a build whose program is missing fails.
"""
import os
import re
import sys

import winetest

SKIPPED = 77
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "cabinet.dll", "wininet.dll", "advapi32.dll",
               "shell32.dll", "gdi32.dll", "ole32.dll", "oleaut32.dll", "comdlg32.dll", "comctl32.dll",
               "winmm.dll", "version.dll", "shlwapi.dll", "ws2_32.dll"}
PROGRAMS = {
    "runner/XR_Run.exe": {"kernel32.dll": {"CreateProcessA", "GetExitCodeProcess", "CreateFileA", "DeleteFileA"},
                          "user32.dll": {"MessageBoxA"}},
    "dumper/BINSPY.exe": {"kernel32.dll": {"SetConsoleCtrlHandler", "SuspendThread", "DuplicateHandle",
                                           "MapViewOfFile", "FormatMessageA", "FindFirstFileA"},
                          "cabinet.dll": {"FDICreate", "FDICopy", "FDIDestroy"}},
    "tools/xreval.exe": {"kernel32.dll": {"CreateFileA", "LockFileEx", "FindFirstFileA", "LoadLibraryA"},
                         "wininet.dll": {"InternetGetConnectedState"},
                         "advapi32.dll": {"RegCreateKeyExA", "RegQueryValueExA", "AdjustTokenPrivileges"},
                         "shell32.dll": {"ShellExecuteA"}, "gdi32.dll": {"AddFontResourceExA"},
                         "user32.dll": {"SendMessageA", "MessageBoxA"}},
}


def imports(listing):
    """{dll (lower case): {names}} from the /IMPORTS listing of one image."""
    found, dll = {}, None
    for line in listing.splitlines():
        m = re.match(r"^\t(\S+\.dll)$", line, re.I)
        if m:
            dll = m.group(1).lower()
            found.setdefault(dll, set())
            continue
        m = re.match(r"^\t\s+[0-9A-F]+\s+(\S+)$", line)
        if m and dll:
            found[dll].add(m.group(1))
    return found


def main():
    binspy, build = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        print("no i686 build in %s (scripts/build-windows i686 makes it): skipped" % build)
        return SKIPPED
    env = winetest.session_env()
    failures = 0
    for program, wanted in PROGRAMS.items():
        if not os.path.exists(os.path.join(build, program)):
            failures += 1
            print("FAIL %s\n  not built" % program)
            continue
        r = winetest.run(binspy, "/HEADERS", "/IMPORTS", os.path.join(build, program), env=env)
        text = r.stdout.decode("latin-1")
        problems = []
        if r.returncode != 0:
            problems.append("BINSPY exit code %d" % r.returncode)
        if "     14C machine (i386)" not in text:
            problems.append("not an i386 image")
        got = imports(text)
        foreign = sorted(set(got) - SYSTEM_DLLS)
        if foreign:
            problems.append("imports from DLLs that are not the system's: %s" % ", ".join(foreign))
        for dll, names in wanted.items():
            missing = sorted(names - got.get(dll, set()))
            if missing:
                problems.append("%s does not import %s" % (dll, ", ".join(missing)))
        if problems:
            failures += 1
            print("FAIL %s\n  %s" % (program, "\n  ".join(problems)))
    print("%d passed, %d failed" % (len(PROGRAMS) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
