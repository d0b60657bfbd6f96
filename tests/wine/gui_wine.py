#!/usr/bin/env python3
"""The option window, a menu and the list dialog of xreval.exe drawn as real
windows under the compatibility layer: probe.exe finds each through the
system, reads back its controls' classes, texts and screen rectangles, then
answers it as a user would (a click, keys, a double click, the close box).
The expected pixels are computed here from the grid's own formulas.

usage: gui_wine.py xreval.exe probe.exe
"""
import math
import sys
import unittest

import winetest

XREVAL = PROBE = ""

# The canvas the program sets: fractional column widths and row heights, so
# that the whole-pixel rule is tested too.
W, H, COL0, ROW0 = 1010, 710, 10, 30
CANVAS = ["XR_WANCHO := %d" % W, "XR_WALTO := %d" % H, "XR_WCOL := %d" % COL0, "XR_WFIL := %d" % ROW0]


def cols(n):
    return W * (n * 100 / 80) / 100


def rows(n):
    return H * (n * 100 / 25) / 100


def px(v):
    return math.trunc(v)


def parse(output):
    """The probe's lines: the window (as first found, then after each
    "show"), its children in order, the desktop."""
    lines = output.decode("latin-1").replace("\r\n", "\n").splitlines()
    windows, desktop = [], None

    def fields(line):
        head, _, text = line.partition(" text=")
        out = dict(f.split("=", 1) for f in head.split()[1:])
        out["text"] = text
        return out

    for line in lines:
        if line.startswith("window "):
            windows.append(fields(line))
            windows[-1]["children"] = []
        elif line.startswith("child "):
            windows[-1]["children"].append(fields(line))
        elif line.startswith("desktop "):
            desktop = dict(f.split("=", 1) for f in line.split()[1:])
    return windows, (windows[0]["children"] if windows else []), desktop


def rect(x, y, w, h):
    return "%d,%d,%d,%d" % (x, y, w, h)


class Gui(unittest.TestCase):
    def run_with_user(self, exprs, title, child, *actions):
        """Runs xreval with a main window, lets the probe find the dialog and
        act; returns (xreval's output lines, window, children, desktop)."""
        program = winetest.start(XREVAL, "--window", *exprs)
        try:
            probe = winetest.run(PROBE, "gui", "60000", title, child, *actions, timeout=180)
            if probe.returncode == 0:
                out, err = program.communicate(timeout=60)
        finally:
            # A window nobody answered would wait for its user for ever.
            if program.poll() is None:
                program.kill()
                program.communicate()
        self.assertEqual(probe.returncode, 0, probe.stdout + probe.stderr)
        self.assertEqual(program.returncode, 0, err)
        windows, children, desktop = parse(probe.stdout)
        self.windows = windows
        return out.decode("latin-1").replace("\r\n", "\n").splitlines(), windows[0], children, desktop

    def assert_children(self, window, children, expected):
        """expected: (class, text, col, row, width, height) per control, in
        the order they were defined, pixels inside the window's client area."""
        x0, y0 = (int(v) for v in window["client"].split(",")[:2])
        got = [(c["class"].upper(), c["text"], c["rect"]) for c in children]
        want = [(cls.upper(), text, rect(x0 + px(x), y0 + px(y), px(w), px(h)))
                for cls, text, x, y, w, h in expected]
        self.assertEqual(got, want)

    def test_option_window_with_help_and_three_choices(self):
        text = "Borrar el archivo?"
        # The help action (F1) keeps the window's place as the program then
        # knows it, after the user moved the window, and the Caps Lock state
        # after the user pressed that key (off at the start of each program
        # here: the layer does not hand a new program the toggle).
        help_action = "{XR_WINSTACKADD(@s, XR_GETCURRENTWINDOW()), c := IsCapsLockActive()}"
        out, window, children, _ = self.run_with_user(
            CANVAS + ["s := {}", "IsCapsLockActive()",
                      "XR_OPCION('%s', 'NO SI TAL', 5, '', 'Pregunta', '%s')" % (text, help_action),
                      "s[1][2]", "s[1][3]", "c"],
            "", "SI", "move", "300,200", "caps", "key", "F1", "click", "SI")
        toggled = ".T." if out[-5] == ".F." else ".F."
        self.assertEqual(out[-4:], ["SI", "%010d" % 200, "%010d" % 300, toggled])
        # One line of text: 3 lines, rows 5 to 11, 6 rows high, columns 14 to 66.
        top, lines = 5, 3
        bottom, height = top + 1 + lines + 2, lines + 3
        wx, wy = px(COL0 + cols(14)), px(ROW0 + rows(top))
        self.assertEqual(window["rect"], rect(wx, wy, px(cols(52)), px(rows(height))))
        # No caption and no frame: the client area is the whole window.
        self.assertEqual(window["client"], window["rect"])
        self.assertEqual((window["caption"], window["sysmenu"], window["owner_enabled"]), ("0", "0", "0"))
        # Controls: grid positions less the window's own offset from the canvas.
        dx, dy = wx - COL0, wy - ROW0

        def at(col, row):
            return cols(col) - dx, rows(row) - dy

        width, margin = (52 - 20) // 3, (52 - ((52 - 20) // 3 + 2) * 3) // 2
        self.assertEqual((width, margin), (10, 8))
        self.assert_children(window, children, [
            ("Button", "Ayuda (F1)", *at(14, top), cols(8), rows(1)),
            ("Static", "Pregunta" + " " * 8, *at(22, top), cols(44), rows(1)),
            ("Static", "\\r\\n" + text, *at(14, top + 1), cols(51), rows(lines)),
        ] + [("Button", word, *at(14 + margin + 1 + (width + 2) * i, bottom - 2), cols(width), rows(1))
             for i, word in enumerate(["NO", "SI", "TAL"])])

    def test_option_window_of_two_lines_moved_up_answers_its_close_key(self):
        text = "Este mensaje es bastante largo y ocupa por lo tanto dos lineas"
        out, window, children, _ = self.run_with_user(
            CANVAS + ["XR_OPCION('Se va sola', '', 5, '', 'Uno', '', 'N', -1, .F.)",
                      "XR_OPCION('%s', '', 22, '', 'Aviso', '', 'w', 0)" % text],
            "", "Presione ENTER para Continuar", "drag", "Aviso:100,-50", "show", "key", "ENTER")
        # The first window went by itself after a second, the second by Enter.
        self.assertEqual(out[-2:], ["", ""])
        # Two lines count 4; row 22 + 4 + 3 passes row 24, so the top is 17.
        lines = 4
        top = 24 - (lines + 3)
        bottom = top + 1 + lines + 2
        wx, wy = px(COL0 + cols(14)), px(ROW0 + rows(top))
        self.assertEqual(window["rect"], rect(wx, wy, px(cols(52)), px(rows(lines + 3))))
        # Its title is the handle the window is dragged by.
        self.assertEqual(self.windows[1]["rect"], rect(wx + 100, wy - 50, px(cols(52)), px(rows(lines + 3))))
        dx, dy = wx - COL0, wy - ROW0
        self.assert_children(window, children, [
            ("Static", "Aviso", cols(14) - dx, rows(top) - dy, cols(52), rows(1)),
            ("Static", "\\r\\n" + text + "\\r\\n", cols(14) - dx, rows(top + 1) - dy, cols(51), rows(lines)),
            ("Button", "Presione ENTER para Continuar", cols(19) - dx, rows(bottom - 2) - dy, cols(42), rows(1)),
        ])

    def test_menu_on_the_grid_takes_keys_and_a_double_click(self):
        out, window, children, _ = self.run_with_user(
            CANVAS + ["XR_MGMENU(3, 10, 12, 40, {'uno', 'dos', 'tres'})"],
            "", "-", "key", "DOWN", "key", "DOWN", "show", "dblclick", "3")
        self.assertEqual(out[-1], "0000000003")
        self.assertEqual(window["rect"], rect(px(COL0 + cols(10)), px(ROW0 + rows(3)), px(cols(30)), px(rows(9))))
        self.assertEqual((window["caption"], window["sysmenu"]), ("1", "0"))
        # The list fills the window from its client area's corner, at item 1.
        self.assertEqual(len(children), 1)
        self.assertEqual((children[0]["items"], children[0]["sel"]), ("uno|dos|tres", "1"))
        self.assertEqual(self.windows[1]["children"][0]["sel"], "3")  # the arrow keys reached the list
        self.assert_children(window, children, [("ListBox", "", 0, 0, cols(30), rows(9))])

    def test_menu_left_with_escape_gives_zero(self):
        out, _, _, _ = self.run_with_user(CANVAS + ["XR_MGMENU(3, 10, 12, 40, {'uno', 'dos'})"],
                                          "", "-", "key", "DOWN", "key", "ESC")
        self.assertEqual(out[-1], "0000000000")

    def test_list_dialog_centred_on_the_work_area_through_its_states_closed_by_its_close_box(self):
        out, window, children, desktop = self.run_with_user(
            ["GETDESKTOPREALWIDTH()", "GETDESKTOPREALHEIGHT()", "XR_INITIALBARISOCULTA()",
             "XR_ACHOICE({'a', 'b', 'c'}, 2, 'Elija')"],
            "Elija", "-", "maximize", "show", "restore", "show", "minimize", "show", "restore", "show", "close")
        self.assertEqual(out[-1], "0000000002")  # the close box keeps the initial index
        # The model starts with the system's work area and screen.
        wl, wt, ww, wh = (int(v) for v in desktop["work"].split(","))
        whole = desktop["screen"] == "%d,%d" % (ww, wh)
        self.assertEqual(out[:3], ["%010d" % ww, "%010d" % wh, ".T." if whole else ".F."])
        self.assertEqual(window["rect"], rect((ww - 400) // 2, (wh - 300) // 2, 400, 300))
        self.assertEqual((window["topmost"], window["thickframe"], window["maxbox"], window["sysmenu"]),
                         ("1", "0", "0", "1"))
        self.assertEqual(children[0]["sel"], "2")
        # The system's maximise, minimise and restore go through the program,
        # which draws each state and, restored, the place it had.
        states = [(w["visible"], w["iconic"], w["zoomed"]) for w in self.windows]
        self.assertEqual(states, [("1", "0", "0"), ("1", "0", "1"), ("1", "0", "0"), ("1", "1", "0"),
                                  ("1", "0", "0")])
        self.assertEqual([self.windows[i]["rect"] for i in (2, 4)], [window["rect"]] * 2)
        self.assert_children(window, children, [
            ("ListBox", "", 15, 20, 360, 200),
            ("Button", "OK", 190, 235, 80, 28),
            ("Button", "Cancel", 295, 235, 80, 28),
        ])


if __name__ == "__main__":
    XREVAL, PROBE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
