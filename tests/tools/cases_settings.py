# Settings, option strings and named variables through the evaluator.
CASES = [
    (["'abc' = 'ab'", "XR_SETUP()", "'abc' = 'ab'", "K_ALT_Z", "K_SH_F12", "GBL_COMILLAS + LETRA_S"],
     ".T.\n.T.\n.F.\n0000000300\n0000000-43\n\"S\n"),
    (["CFG_PATH := ''", "CFG_MODE := 0", "XR_PARSER('CFG', 'PATH=C:\\x // MODE = 2//')",
      "CFG_PATH", "VALTYPE(CFG_MODE) + CFG_MODE", "XR_PARSER('CFG', '   ')", "XR_PARSER('CFG', 'X=1')"],
     "\n0000000000\n0000000002\nC:\\x\nC2\n0000000000\n00000000-1\n"),
    # A crafted option names no variable and is never run.
    (["CFG_A := 1", "XR_PARSER('CFG', 'A+XR_SETCPTKEY(REPLICATE(CHR(65),40))=1')",
      "XR_CPTKEY() == REPLICATE(CHR(65), 40)", "CFG_A"],
     "0000000001\n00000000-1\n.F.\n0000000001\n"),
    (["v := STOD('20240131')", "XR_ISVAR('v')", "XR_VARTYPE('V')", "XR_ISVARDEFINED('nosuch')",
      "XR_VARTYPE('nosuch')", "XR_ISVAR('XR_SETUP()')", "XR_ISVAR('MAIN.BTN_OK')"],
     "20240131\n.T.\nD\n.F.\n\n.F.\n.F.\n"),
]
