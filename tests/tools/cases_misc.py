# Permutations, stack lists and helpers through the evaluator.
CASES = [
    (["LEN(t := ARRAY(6, 3))", "XR_COMBINATORIA('a b c', @t)", "t[2][2] + t[2][3] + t[6][1]", "t"],
     "0000000006\n\ncbc\n"
     "a\r\nb\r\nc\r\na\r\nc\r\nb\r\nb\r\na\r\nc\r\nb\r\nc\r\na\r\nc\r\na\r\nb\r\nc\r\nb\r\na\n"),
    (["LEN(t := ARRAY(2, 2))", "XR_COMBINATORIA('a b', t)"], "0000000002\n", 1,
     "xreval: XR_COMBINATORIA: argument 2: the table must be passed by reference (@name)\n"),
    (["LEN(t := ARRAY(5, 3))", "XR_COMBINATORIA('a b c', @t)"], "0000000005\n", 1,
     "xreval: XR_COMBINATORIA: argument 2: the table lacks the rows or columns of the orderings\n"),
    (["XR_FACTORIAL(5)", "XR_FACTORIAL(0)", "XR_FACTORIAL(-1)"], "0000000120\n0000000001\n", 1,
     "xreval: XR_FACTORIAL: argument 1: a whole number of 0 or more expected\n"),
    # Negative n gives the result negated: from -5 to -1 (from -1 to 4 in the
    # first 100 seconds after midnight).
    (["XR_RAND(0)", "IIF((r := XR_RAND(-5)) >= -5 .AND. r <= 4 .AND. r != 0, 'ok', 'bad')"],
     "0000000000\nok\n"),
    (["XR_ABEND()", "XR_DEBUG(.T.)", "XR_ISDLLACCESS('libc.so.6')", "XR_ISDLLACCESS('nowhere.so')",
      "VALTYPE(XR_ISINTERNET())", "XR_STACK()", "XR_STACKLIST()"],
     "A\n\n.T.\n.F.\nL\n0000000001\n\n"),
]
