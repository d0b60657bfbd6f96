#!/usr/bin/env python3
"""Runs one Windows program in the session of the test group, passing its
standard streams and exit code through, so that tests written for a native
program can run the Windows one.

usage: wine_exec.py PROGRAM.exe ARGS...
"""
import os
import sys

import winetest

if __name__ == "__main__":
    os.execvpe(winetest.WINE, winetest.command(sys.argv[1], *sys.argv[2:]), winetest.session_env())
