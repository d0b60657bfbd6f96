# Option windows, choices, menus and the grid through the evaluator, driven
# by toolkit input scripts.
CASES = [
    (["--window", "--input", "click BOp2", "XR_SEGURO('Borrar?', 10)"], ".T.\n"),
    (["--window", "--input", "key ESC", "XR_SEGURO('Borrar?', 10)"], ".F.\n"),
    (["--window", "--input", "key TAB; key SPACE", "XR_OPCION('Elija', 'UNO DOS TRES', 5)"], "DOS\n"),
    (["--window", "--input", "tick", "XR_OPCION('Espere', , 5, , , , , , .F.)"], "\n"),
    (["--window", "--input", "key ENTER", "XR_CARTEL('Listo')"], "\n"),
    (["--window", "--input", "key DOWN; key DOWN; dblclick List_1",
      "XR_MENU(5, 10, 9, 30, {'a', 'b', 'c'})"], "0000000003\n"),
    (["--window", "--input", "key DOWN; key ESC", "XR_MGMENU(5, 10, 9, 30, {'a', 'b'})"],
     "0000000000\n"),
    (["--window", "--input", "select XR_AcoiceList 2; click XR_AcoiceCancel",
      "XR_ACHOICE({'a', 'b'}, 1)"], "0000000000\n"),
    (["--window", "--input", "select XR_AcoiceList 2; click XR_AcoiceOk",
      "XR_ACHOICE({'a', 'b'}, 1)"], "0000000002\n"),
    # Two answers from one script, one window after the other.
    (["--window", "--input", "click BOp1; click BOp2", "XR_SEGURO('a')", "XR_SEGURO('b')"],
     ".F.\n.T.\n"),
    (["XR_WANCHO := 800", "XR_WALTO := 600", "XR_COLS(14)", "XR_FILS(1)", "XR_WFONT(9)",
      "XR_TOTCOL() * XR_TOTFIL()"],
     "0000000800\n0000000600\n0000000140\n0000000024\n0000000011.25\n0000002000\n"),
    (["XR_TEMPMAINWINDOW('N := XR_ISWINDOWMAINACTIVE()')", "N", "XR_ISWINDOWMAINACTIVE()"],
     "\n.T.\n.F.\n"),
    (["--input", "key NOKEY", "1"], "", 1, "xreval: input script: cannot read \"key NOKEY\"\n"),
    (["XR_SETKEY('K_F5', 'NOWINDOW', '1')"], "", 1),
    # The trace shows each window with its controls in pixels, then what happened.
    (["--window", "--trace", "--input", "click XR_AcoiceCancel", "XR_ACHOICE({'a', 'b'}, 2, 'Elija')"],
     "0000000000\n", 0,
     "window XREVAL main row=0 col=0 width=1024 height=768 state=normal title=\"xreval\"\n"
     "> activate XREVAL\n"
     "window XR_AcoiceForm modal row=234 col=312 width=400 height=300 state=normal topmost"
     " focus=XR_AcoiceList title=\"Elija\"\n"
     "  listbox XR_AcoiceList row=20 col=15 width=360 height=200 font=\"Ms Sans Serif\"/12 value=2"
     " [a] [b] \"\"\n"
     "  button XR_AcoiceOk row=235 col=190 width=80 height=28 \"OK\"\n"
     "  button XR_AcoiceCancel row=235 col=295 width=80 height=28 \"Cancel\"\n"
     "> activate XR_AcoiceForm\n"
     "> click XR_AcoiceForm.XR_AcoiceCancel\n"
     "> release XR_AcoiceForm\n"
     "> release XREVAL\n"),
]
