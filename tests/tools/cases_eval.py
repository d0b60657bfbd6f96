# The language of action texts and the front end itself.
CASES = [
    (["'abc'", "1.50", ".T.", "NIL", "{1, 'a'}"],
     "abc\n0000000001.50\n.T.\n*NIL*\n0000000001\r\na\n"),
    (["--type", "'a'", "7/2", "STOD('20240131')", ".F.", "{}", "NIL", "x := 1"],
     "C a\nN 0000000003.50\nD 20240131\nL .F.\nA \nU *NIL*\nN 0000000001\n"),
    # Variables persist from one argument to the next.
    (["n := 2", "s := 'x' + 'y'", "n * 3 + 1", "IIF(n > 1 .AND. s == 'xy', s, 'no')"],
     "0000000002\nxy\n0000000007\nxy\n"),
    (["STOD('2024013')"], "        \n"),  # not a date: the empty date
    # The first text that fails ends the run; nothing after it runs.
    (["1", "1 +", "'never'"], "0000000001\n", 1,
     "xreval: syntax error at position 4: unexpected end of text\n"),
    (["undefined_var"], "", 1, "xreval: variable does not exist: UNDEFINED_VAR (position 1)\n"),
    (["no_such_function(1)"], "", 1, "xreval: unknown function: NO_SUCH_FUNCTION (position 1)\n"),
    (["XR_WORD(1)"], "", 1, "xreval: XR_WORD: argument 1: text expected, not number\n"),
    # A text built from a count has one bound, whatever builds it.
    (["REPLICATE('ab', 40000000)"], "", 1, "xreval: REPLICATE: argument 2: result too long\n"),
    (["XR_STRCERO(5, 10^9)"], "", 1, "xreval: XR_STRCERO: argument 2: result too long\n"),
    (["XR_STRCERO(5, 10, 10^10)"], "", 1, "xreval: XR_STRCERO: argument 3: result too long\n"),
    (["REPLICATE('a', 10^10)"], "", 1, "xreval: REPLICATE: argument 2: result too long\n"),
    (["XR_CENTER(10^9, 'x')"], "", 1, "xreval: XR_CENTER: argument 1: result too long\n"),
    (["LEN(XR_STRCERO(5, 2^26))", "LEN(XR_CENTER(2^26, 'x'))", "LEN(REPLICATE('a', 2^26))"],
     "0067108864\n0067108864\n0067108864\n"),
    ([], "", 1, "usage: xreval [--type] [--window] [--trace] [--input SCRIPT]... EXPR...\n"),
    (["--type"], "", 1, "usage: xreval [--type] [--window] [--trace] [--input SCRIPT]... EXPR...\n"),
]
