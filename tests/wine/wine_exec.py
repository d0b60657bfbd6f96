#!/usr/bin/env python3
"""Runs one Windows program in the session of the test group, passing its
standard input, exit code and streams through, so that tests written for a
native program can run the Windows one. With --text the program's text-mode
line ends (CR LF for each LF written) are given back as the LF it wrote.

usage: wine_exec.py [--text] PROGRAM.exe ARGS...
"""
import sys

import winetest

if __name__ == "__main__":
    args = sys.argv[1:]
    text = args[:1] == ["--text"]
    if text:
        args = args[1:]
    program = winetest.Started(winetest.command(args[0], *args[1:]), stdin=None)
    out, err = program.communicate()
    if text:
        out, err = out.replace(b"\r\n", b"\n"), err.replace(b"\r\n", b"\n")
    sys.stdout.buffer.write(out)
    sys.stderr.buffer.write(err)
    sys.exit(program.returncode)
