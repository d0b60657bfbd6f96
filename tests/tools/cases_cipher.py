# Field cipher and masks through the evaluator. Bytes worked out by hand:
# default key bytes 1 and 2 are 9C and 00; 'A' + 9C = DD, 'B' + 00 + DD = 11F -> 1F.
CASES = [
    (["XR_CPT('AB')", "XR_UCPT(CHR(221) + CHR(31))", "XR_UCPT(XR_CPT('hello, world'))"],
     b"\xdd\x1f\nAB\nhello, world\n"),
    (["XR_SETCPTKEY(REPLICATE(CHR(255), 40))", "XR_CPT(CHR(255) + CHR(255) + CHR(0))",
      "XR_SETCPTKEY('short')"],
     b".T.\n\xfe\xfc\xfb\n.F.\n"),
    (["XR_MASKBINDATA(CHR(26) + 'a' + CHR(0))", "XR_UNMASKBINDATA('x\\\\#00//y\\\\#26//')",
      "LEN(XR_UNMASKBINDATA(XR_MASKBINDATA(XR_CPT(REPLICATE('z', 200)))))"],
     b"\\\\#26//a\\\\#00//\nx\x00y\x1a\n0000000200\n"),
    (["--type", "XR_CPT(12)"], "C \n"),  # logged as a type not provided for
]
