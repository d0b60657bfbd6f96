#!/usr/bin/env python3
"""End-to-end tests: run the built XR_Run as a caller does and watch its exit
code, its message boxes (standard error), the files it deletes and the lock it
holds. The command it runs is a small probe that reports what it saw."""
import fcntl
import json
import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import unittest

XR_RUN = os.environ.get("XR_RUN", "")

PROBE = textwrap.dedent("""
    import fcntl, json, os, sys
    out, ctl, par, code = sys.argv[1:5]
    info = {"cwd": os.getcwd(), "argv": sys.argv[5:],
            "param_exists": os.path.exists(par), "ctl_exists": os.path.exists(ctl)}
    try:
        fd = os.open(ctl, os.O_WRONLY)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            info["lock"] = "granted"
        except BlockingIOError:
            info["lock"] = "refused"
        os.close(fd)
    except OSError:
        info["lock"] = "no file"
    info["streams"] = [os.readlink("/proc/self/fd/%d" % i) for i in range(3)]
    real_ctl = os.path.realpath(ctl)
    info["inherited_ctl"] = any(os.path.realpath("/proc/self/fd/" + f) == real_ctl
                                for f in os.listdir("/proc/self/fd"))
    with open("made_by_probe.txt", "w") as f:
        f.write("x")
    with open(out, "w") as f:
        json.dump(info, f)
    print("probe-stdout", flush=True)
    print("probe-stderr", file=sys.stderr, flush=True)
    sys.exit(int(code))
""")


class RunnerCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="xrrun")
        self.dir = self.tmp.name
        self.probe = self.path("probe.py")
        with open(self.probe, "w") as f:
            f.write(PROBE)
        self.out = self.path("probe.json")
        self.ctl = self.path("job.ctl")
        self.par = self.path("job.par")

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def run_xr(self, *args, cwd=None):
        return subprocess.run([XR_RUN, *args], cwd=cwd or self.dir, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=60)

    def probe_command(self, code=0, extra="", ctl=None):
        return ("%s %s %s %s %s %d %s" % (sys.executable, self.probe, self.out, ctl or self.ctl,
                                          self.par, code, extra)).rstrip()

    def write_params(self, lines, name=None, raw=None):
        data = raw if raw is not None else "".join(l + "\r\n" for l in lines).encode("latin-1")
        with open(name or self.par, "wb") as f:
            f.write(data)

    def touch(self, name):
        open(name, "w").close()

    def probe_info(self):
        with open(self.out) as f:
            return json.load(f)

    def assert_box(self, result, text):
        self.assertIn("[Information]\n" + text + "\n", result.stderr.decode("latin-1"))


class Entry(RunnerCase):
    def test_no_arguments_is_running_out_of_system(self):
        r = self.run_xr()
        self.assertEqual(r.returncode, 1)
        self.assert_box(r, "XR_Run 999E: Running out System")

    def test_version_query_writes_six_bytes_and_nothing_else(self):
        for word in ("-version", "-VER"):
            r = self.run_xr(word, "ignored")
            self.assertEqual(r.returncode, 0)
            self.assertEqual(r.stderr, b"")
            with open(self.path("XR_Run.version"), "rb") as f:
                self.assertEqual(f.read(), b"01.01\x1a")
            os.remove(self.path("XR_Run.version"))

    def test_short_or_foreign_first_word_is_refused(self):
        for args in (["-V"], ["VR", "x"], ["XVRX", "x"], [b"-versi\xf3n"]):
            r = self.run_xr(*args)
            self.assertEqual(r.returncode, 1, args)
            self.assert_box(r, "XR_Run 999E: Running out System")
            self.assertFalse(os.path.exists(self.path("XR_Run.version")))

    def test_keyword_without_parameter_file(self):
        for word in ("vrx", "VRXA"):
            r = self.run_xr(word)
            self.assertEqual(r.returncode, 1)
            self.assert_box(r, "XR_Run 123: Missing Parameters")

    def test_parameter_file_not_found_names_the_joined_arguments(self):
        r = self.run_xr("VRX", "job.par", "extra")
        self.assertEqual(r.returncode, 1)
        self.assert_box(r, "XR_Run 124: Paramters File not Found: job.par extra")

    def test_name_with_blanks_joined_from_several_arguments(self):
        os.mkdir(self.path("My Folder"))
        par = self.path("My Folder", "job.par")
        self.touch(self.ctl)
        self.write_params(["COMMAND " + self.probe_command(), "CONTROL " + self.ctl], name=par)
        r = self.run_xr("VRX", self.path("My"), "Folder/job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(par))
        self.assertTrue(os.path.exists(self.out))

    def test_missing_command_or_control(self):
        cases = [
            (["CONTROL job.ctl"], "XR_Run 125: Missing COMMAND in Parameters File"),
            (["COMMAND " + self.probe_command()], "XR_Run 126: Missing CONTROL in Parameters File"),
            ([], "XR_Run 125: Missing COMMAND in Parameters File"),
            (["SOMETHING else", "", "  "], "XR_Run 125: Missing COMMAND in Parameters File"),
            # An empty value names no control file: as if the line were missing.
            (["COMMAND " + self.probe_command(), "CONTROL"], "XR_Run 126: Missing CONTROL in Parameters File"),
            (["COMMAND " + self.probe_command(), "control   "], "XR_Run 126: Missing CONTROL in Parameters File"),
        ]
        for lines, message in cases:
            self.touch(self.ctl)
            self.write_params(lines)
            r = self.run_xr("VRX", "job.par")
            self.assertEqual(r.returncode, 1, lines)
            self.assert_box(r, message)
            self.assertFalse(os.path.exists(self.par), "the parameter file is deleted all the same")
            self.assertTrue(os.path.exists(self.ctl), "the control file is not touched")
            self.assertFalse(os.path.exists(self.out), "nothing is run")


class ParameterFile(RunnerCase):
    def test_keys_in_any_case_and_inner_blanks_kept(self):
        self.touch(self.ctl)
        self.write_params(['  command   sh  -c   "exit 9"  ', "Control job.ctl", "mOdE HIDE"])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 1)
        self.assert_box(r, 'XR_Run 333: Error Running: sh  -c   "exit 9"\nCode: 0000000009')
        self.assertFalse(os.path.exists(self.ctl))

    def test_last_key_wins_and_mode_words_are_case_sensitive(self):
        cases = [(["MODE HIDE", "MODE MAXIMIZE"], False), (["MODE MAXIMIZE", "MODE HIDE"], True),
                 (["MODE hide"], False), (["MODE Hide"], False), (["MODE HIDE"], True)]
        for mode_lines, hidden in cases:
            self.touch(self.ctl)
            self.write_params(["COMMAND " + self.probe_command(), "CONTROL " + self.ctl] + mode_lines)
            r = self.run_xr("VRX", self.par)
            self.assertEqual(r.returncode, 0, mode_lines)
            streams = self.probe_info()["streams"]
            if hidden:
                self.assertEqual(streams, ["/dev/null"] * 3, mode_lines)
                self.assertNotIn(b"probe-stdout", r.stdout)
                self.assertNotIn(b"probe-stderr", r.stderr)
            else:
                self.assertIn(b"probe-stdout", r.stdout, mode_lines)
                self.assertIn(b"probe-stderr", r.stderr, mode_lines)

    def test_long_line_wraps_after_last_blank_within_1024_columns(self):
        head = "COMMAND " + self.probe_command(extra="")
        # Words of 9 characters plus a blank; the cut falls after the last
        # blank that fits in 1024 columns, the rest is a line of its own.
        words, line = [], head
        while len(line) < 1100:
            w = "w%08d" % len(words)
            words.append(w)
            line += " " + w
        kept = line[:1024]
        kept = kept[:kept.rindex(" ")]
        self.touch(self.ctl)
        self.write_params([line, "CONTROL " + self.ctl])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.probe_info()["argv"], kept[len(head):].split())

    def test_wrapped_remainder_is_read_as_a_line_of_its_own(self):
        other = self.path("other.ctl")
        head = "COMMAND " + self.probe_command(ctl=other)
        line = head + " " + "p" * (1023 - len(head) - 1) + " CONTROL " + other
        self.assertEqual(line.index(" CONTROL"), 1023)  # the blank at column 1024
        self.touch(other)
        self.write_params([line])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.probe_info()["lock"], "refused")
        self.assertFalse(os.path.exists(other))

    def test_tabs_count_as_blanks_and_a_final_end_of_file_mark_is_dropped(self):
        self.touch(self.ctl)
        raw = ("COMMAND\t" + self.probe_command() + "\r\nCONTROL\t" + self.ctl + "\x1a").encode()
        self.write_params(None, raw=raw)
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.probe_info()["lock"], "refused")
        self.assertFalse(os.path.exists(self.ctl))

    def test_a_lone_line_feed_does_not_end_a_line(self):
        self.touch(self.ctl)
        raw = ("COMMAND " + self.probe_command() + "\nCONTROL " + self.ctl + "\r\n").encode()
        self.write_params(None, raw=raw)
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 1)
        self.assert_box(r, "XR_Run 126: Missing CONTROL in Parameters File")

    def test_parameter_file_is_gone_before_the_command_starts(self):
        self.touch(self.ctl)
        self.write_params(["COMMAND " + self.probe_command(), "CONTROL " + self.ctl])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(self.probe_info()["param_exists"])


class RunCycle(RunnerCase):
    def test_control_file_locked_while_running_and_gone_afterwards(self):
        self.touch(self.ctl)
        self.write_params(["COMMAND " + self.probe_command(), "CONTROL " + self.ctl])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"probe-stderr\n")
        info = self.probe_info()
        self.assertTrue(info["ctl_exists"])
        self.assertEqual(info["lock"], "refused")
        self.assertFalse(info["inherited_ctl"], "the command must not inherit the lock")
        self.assertFalse(os.path.exists(self.ctl))

    def test_exit_codes_up_to_8_succeed_above_fail(self):
        for code, rc in ((0, 0), (8, 0), (9, 1), (255, 1)):
            self.touch(self.ctl)
            command = self.probe_command(code)
            self.write_params(["COMMAND " + command, "CONTROL " + self.ctl])
            r = self.run_xr("VRX", "job.par")
            self.assertEqual(r.returncode, rc, code)
            if rc:
                self.assert_box(r, "XR_Run 333: Error Running: %s\nCode: %010d" % (command, code))
            else:
                self.assertNotIn(b"[Information]", r.stderr)
            self.assertFalse(os.path.exists(self.ctl))

    def test_default_path_with_relative_control_file(self):
        os.mkdir(self.path("work"))
        self.touch(self.ctl)
        self.write_params(["COMMAND " + self.probe_command(ctl="../job.ctl"),
                           "CONTROL job.ctl", "DEFAULTPATH work"])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        info = self.probe_info()
        self.assertEqual(os.path.realpath(info["cwd"]), os.path.realpath(self.path("work")))
        self.assertEqual(info["lock"], "refused")
        self.assertTrue(os.path.exists(self.path("work", "made_by_probe.txt")))
        self.assertFalse(os.path.exists(self.ctl), "deleted in the start folder")

    def test_without_or_with_a_missing_default_path_the_folder_is_inherited(self):
        for extra in ([], ["DEFAULTPATH no such folder"]):
            self.touch(self.ctl)
            self.write_params(["COMMAND " + self.probe_command(), "CONTROL job.ctl"] + extra)
            r = self.run_xr("VRX", "job.par")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.path.realpath(self.probe_info()["cwd"]), os.path.realpath(self.dir))
            self.assertFalse(os.path.exists(self.ctl))

    def test_unreadable_start_folder_keeps_the_command_out_of_the_default_path(self):
        # Started in a folder removed under it, the runner cannot come back:
        # it must not switch, or "job.ctl" would name the file in "work".
        os.mkdir(self.path("start"))
        os.mkdir(self.path("work"))
        self.touch(self.path("work", "job.ctl"))
        self.write_params(["COMMAND true", "CONTROL job.ctl", "DEFAULTPATH " + self.path("work")])

        def start_in_removed_folder():
            os.chdir(self.path("start"))
            os.rmdir(self.path("start"))

        r = subprocess.run([XR_RUN, "VRX", self.par], capture_output=True, stdin=subprocess.DEVNULL,
                           timeout=60, preexec_fn=start_in_removed_folder)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.path("work", "job.ctl")))

    def test_only_the_control_file_taken_at_the_start_is_deleted(self):
        # The command removes the start folder (and, in the second case, puts
        # a new folder with a new job.ctl in its place). The runner cannot go
        # back to the folder it started in; the relative "job.ctl" must then
        # name neither the file in the working folder nor the newcomer.
        for then in ("", " && mkdir ../start && echo new > ../start/job.ctl"):
            start, work = self.path("start"), self.path("work")
            os.mkdir(start)
            os.makedirs(work, exist_ok=True)
            self.touch(os.path.join(start, "job.ctl"))
            with open(os.path.join(work, "job.ctl"), "w") as f:
                f.write("work")
            self.write_params(['COMMAND sh -c "rm -r ../start' + then + '"', "CONTROL job.ctl",
                               "DEFAULTPATH " + work], name=os.path.join(start, "job.par"))
            r = self.run_xr("VRX", "job.par", cwd=start)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(os.path.exists(os.path.join(work, "job.ctl")), then)
            if then:
                with open(os.path.join(start, "job.ctl")) as f:
                    self.assertEqual(f.read(), "new\n")
                subprocess.run(["rm", "-r", start], check=True)

    def test_command_that_cannot_start_is_a_failure(self):
        self.touch(self.ctl)
        self.write_params(["COMMAND no-such-program-xr --flag", "CONTROL " + self.ctl])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 1)
        self.assert_box(r, "XR_Run 333: Error Running: no-such-program-xr --flag\nCode: 00000000-1")
        self.assertFalse(os.path.exists(self.ctl))

    def test_empty_command_is_a_failure(self):
        self.touch(self.ctl)
        self.write_params(["COMMAND", "CONTROL " + self.ctl])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 1)
        self.assert_box(r, "XR_Run 333: Error Running: \nCode: 00000000-1")

    def test_crashed_command_is_a_failure(self):
        self.touch(self.ctl)
        self.write_params(["COMMAND sh -c \"kill -9 $$\"", "CONTROL " + self.ctl])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 1)
        self.assert_box(r, "XR_Run 333: Error Running: sh -c \"kill -9 $$\"\nCode: 00000000-9")

    def test_missing_or_foreign_held_control_file_does_not_stop_the_run(self):
        self.write_params(["COMMAND " + self.probe_command(), "CONTROL " + self.ctl])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.probe_info()["lock"], "no file")
        self.assertFalse(os.path.exists(self.ctl), "never created")

        self.touch(self.ctl)
        self.write_params(["COMMAND " + self.probe_command(), "CONTROL " + self.ctl])
        with open(self.ctl, "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.out))

    def test_exit_code_is_kept_when_started_with_sigchld_ignored(self):
        self.touch(self.ctl)
        command = self.probe_command(9)
        self.write_params(["COMMAND " + command, "CONTROL " + self.ctl])
        r = subprocess.run([XR_RUN, "VRX", "job.par"], cwd=self.dir, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=60,
                           preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
        self.assertEqual(r.returncode, 1)
        self.assert_box(r, "XR_Run 333: Error Running: %s\nCode: 0000000009" % command)

    def test_arguments_are_split_by_windows_rules_without_a_shell(self):
        self.touch(self.ctl)
        extra = r'"a b" c\"d e\\f "g\\" $HOME *'
        self.write_params(["COMMAND " + self.probe_command(extra=extra), "CONTROL " + self.ctl])
        r = self.run_xr("VRX", "job.par")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.probe_info()["argv"], ["a b", 'c"d', r"e\\f", "g\\", "$HOME", "*"])


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-") and os.path.exists(sys.argv[1]):
        XR_RUN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
