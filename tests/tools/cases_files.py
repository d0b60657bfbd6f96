# File names, file information, splitting, copying, deletion and search
# through the evaluator. Each case runs in a fresh empty folder.
SPEC = "'C:\\data\\report.final.txt'"
CASES = [
    (["XR_FILENAMEONLYPATH(%s)" % SPEC, "XR_FILENAMEONLYNAME(%s)" % SPEC, "XR_FILENAMEONLYEXT(%s)" % SPEC,
      "XR_FILENAMEONLYPATHANDNAME('report')", "XR_FILENAMEONLYNAMEANDEXT('report')",
      "XR_FILENAMEONLYNAME('C:\\dir.v2\\file')", "XR_USLASH('a\\b')", "XR_WSLASH('a/b')"],
     "C:\\data\nreport.final\ntxt\n\\report\nreport.\nfile\na/b\na\\b\n"),
    # Size, date and time need exactly one match; the kind of a path.
    (["MEMOWRIT('a.txt', 'hello')", "MEMOWRIT('b.txt', 'x')", "MAKEDIR('sub')",
      "XR_FILESIZE('a.txt')", "XR_FILESIZE('*.txt')", "XR_FILEDATETIME('none')", "XR_FILEDATE('none')",
      "XR_FILETYPE('a.txt')", "XR_FILETYPE('sub')", "XR_FILETYPE('C:')", "XR_FILETYPE('Q:')",
      "XR_FILENAMECASE('A?txt')", "XR_FILENAMECASE('a.*')", "XR_ISDIRECTORY('sub')", "XR_CURDISK()",
      "XR_DISKOK('Q', 'R')", "XR_DIRWRITE('sub')", "XR_FILEINUSE('a.txt')", "XR_HDSERIAL('Q:\\')"],
     ".T.\n.T.\n0000000000\n0000000005\n00000000-1\n99999999999999\n00000000-1\nA\nD\nD\n\nA?txt\na.txt\n"
     ".T.\nC:\n.F.\n.T.\n.F.\n\n"),
    # Lines of a file and its end-of-file mark.
    (["MEMOWRIT('m.txt', 'ab' + CHR(13) + CHR(10) + 'cd' + CHR(26))", "h := FOPEN('m.txt')",
      "XR_FREADLINE2(h)", "XR_FREADLINE2(h)", "ENDOF_FILE", "FCLOSE(h)", "XR_MEMOZAP('m.txt')",
      "MEMOREAD('m.txt')"],
     ".T.\n0000000003\nab\ncd\x1a\n.T.\n.T.\n0000000001\nab\r\ncd \n"),
    # A tree copied, a file copied over an older one, the tree removed.
    (["MAKEDIR('src')", "MEMOWRIT('src\\a.txt', 'aa')", "MAKEDIR('src\\sub')",
      "MEMOWRIT('src\\sub\\b.txt', 'bbb')", "XR_COPYFILETREE('src', 'dst')", "MEMOREAD('dst\\sub\\b.txt')",
      "MEMOWRIT('c.txt', 'old contents')", "XR_FILECOPY('src\\a.txt', 'c.txt')", "MEMOREAD('c.txt')",
      "XR_COPYFILEMULTI('src\\*.*', 'multi')", "XR_FILESIZE('multi\\a.txt')", "XR_ISDIRECTORY('multi\\sub')",
      "XR_DELETEFILEMULTI('multi\\*.txt')", "XR_FILESIZE('multi\\a.txt')",
      "XR_DIRREMOVE('dst')", "XR_ISDIRECTORY('dst')", "XR_DIRREMOVE('missing')"],
     "0000000000\n.T.\n0000000000\n.T.\n.T.\nbbb\n.T.\n0000000002\naa\n.T.\n0000000002\n.F.\n\n"
     "00000000-1\n.T.\n.F.\n.T.\n"),
    # A search with a file callback that stops it at the first match; then
    # the whole search with its records.
    (["MAKEDIR('t')", "MEMOWRIT('t\\x.txt', '1')", "MAKEDIR('t\\s')", "MEMOWRIT('t\\s\\y.txt', '22')",
      "VALTYPE(base := SUBSTR(XR_PATHSHORTNAME(), 2) + '\\t')", "res := {}", "stop := .F.",
      "XR_SEEKFILE(@res, 'C', base, '*.txt', NIL, 'stop := .T.', @stop)", "LEN(res)",
      "XR_SEEKFILE(@res, 'C', base, '*.txt', NIL, NIL)", "LEN(res)", "res[2][2]",
      "XR_FILENAMEONLYNAMEANDEXT(res[2][1])", "XR_SEEKFILE(@res, 'C', base, '*.txt')"],
     "0000000000\n.T.\n0000000000\n.T.\nC\n\n.F.\n00000000-1\n0000000000\n0000000002\n"
     "0000000002\n0000000002\ny.txt\n00000000-2\n"),
    # Pieces, their list, the batch file and the rejoined bytes; a callback
    # that stops the split through the caller's flag.
    (["MEMOWRIT('d.bin', REPLICATE('0123456789', 100))", "pieces := {}", "msg := ''",
      "XR_SPLITFILE('d.bin', 300, @pieces, , , @msg)", "msg", "LEN(pieces)", "pieces[5]",
      "MEMOREAD('d.bin.1-4.XRS') + MEMOREAD('d.bin.2-4.XRS') + MEMOREAD('d.bin.3-4.XRS') + "
      "MEMOREAD('d.bin.4-4.XRS') == MEMOREAD('d.bin')",
      "LEN(MEMOREAD('d.bin.4-4.XRS'))", "MEMOREAD('d.bin.0.XRS.BAT')",
      "stop := .F.", "XR_SPLITFILE('d.bin', 300, {}, @stop, 1, @msg, 'stop := .T.')", "msg",
      "XR_SPLITFILE('d.bin', 3000, , , 1, @msg)", "msg"],
     ".T.\n\n\n0000000004\nok\n0000000005\nd.bin.0.XRS.BAT\n.T.\n0000000100\n"
     "@ECHO OFF\r\nif exist \"d.bin.1-4.XRS\" GOTO Normal\r\n"
     "if exist \"d[1].bin.1-4.XRS\" GOTO Explorer\r\n"
     "if exist \"d[1].bin.1-4.XRS.ZIP\" GOTO ZipExplorer\r\nGOTO ERROR\r\n:Normal\r\n"
     "COPY /B \"d.bin.1-4.XRS\"+\"d.bin.2-4.XRS\"+\"d.bin.3-4.XRS\"+\"d.bin.4-4.XRS\" \"d.bin\"\r\n"
     "GOTO END\r\n:Explorer\r\n"
     "COPY /B \"d[1].bin.1-4.XRS\"+\"d[1].bin.2-4.XRS\"+\"d[1].bin.3-4.XRS\"+\"d[1].bin.4-4.XRS\" \"d.bin\"\r\n"
     "GOTO END\r\n:ZipExplorer\r\n"
     "COPY /B \"d[1].bin.1-4.XRS.ZIP\"+\"d[1].bin.2-4.XRS\"+\"d[1].bin.3-4.XRS\"+\"d[1].bin.4-4.XRS\" \"d.bin\"\r\n"
     "GOTO END\r\n:ERROR\r\nECHO ERROR, files for rebuild not found in directory\r\nPause\r\n:END\n"
     ".F.\n00000000-1\nUser STOP\n00000000-2\nERROR !!!: Input file (1000 bytes) \r\nless what lenght of out (3000 bytes)\n"),
]
