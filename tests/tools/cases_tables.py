# Tables through the evaluator: made, filled, changed and read back, with the
# open tables and work areas kept from one argument to the next.
MAKE = ["DBCREATE('T', {{'NAME','C',6,0},{'NOTE','M',10,0}})", "DBUSEAREA(.T., , 'T')",
        "DBAPPEND()", "FIELDPUT('NAME', 'Ana')", "FIELDPUT('NOTE', 'memo text')",
        "DBAPPEND()", "FIELDPUT(1, 'Bob')", "DBDELETE()"]
MADE = "\n\n\nAna\nmemo text\n\nBob\n\n"
CASES = [
    # A field added by name keeps both records, the memo and the deleted flag.
    (MAKE + ["XR_DB_CMP('T', 'add', 'QTY', 'N', 5, 1)", "XR_DBUSEAREA(.T., , 'T', 'tt', .F., .F.)", "ALIAS()",
             "RECCOUNT()", "FIELDGET('NOTE')", "FIELDGET('QTY')", "XR_DBSKIP(1)", "DELETED()",
             "XR_DB_SUBSTR(FIELDGET('NAME'), 1, 4) + '|'", "DBSTRUCT()[3][1]", "XR_GETAREAFREE()"],
     MADE + "0000000000\n.T.\nTT\n0000000002\nmemo text\n0000000000.0\n.T.\n.T.\nBob |\nQTY\n0000000002\n"),
    # Refusals: a name with extension, a missing table, a held table.
    (MAKE + ["XR_DB_CMP('T.DBF', 'ADD', 'X', 'C', 3)", "XR_DB_CMP('NOPE', 'ADD', 'X', 'C', 3)",
             "XR_DB_CMP('T', 'ADD', 'X', 'C')", "XR_ISDBF('NOPE')", "XR_OKDBF('T')", "XR_DBCLOSE('T')",
             "XR_OKDBF('T')", "XR_DB_CMP('T', 'MOD', 'NAME', 'N', 6)", "XR_DB_CMP('T', 'DEL', 'name')",
             "XR_DB_CODEPAGE('NOPE', 'ANSI')", "XR_DB_CODEPAGE('T', 'UTF8')"],
     MADE + "0000000012\n0000000020\n0000000008\n0000000021\n0000000021\n\n0000000000\n0000000033\n"
            "0000000008\n.F.\n.F.\n"),
    # OEM text to ANSI in a copy that replaces the table; an index and a seek.
    (["DBCREATE('C', {{'NAME','C',6,0}})", "DBUSEAREA(.T., , 'C')", "DBAPPEND()",
      "FIELDPUT(1, 'ca' + CHR(164) + 'a')", "DBAPPEND()", "FIELDPUT(1, 'abc')", "DBCLOSEAREA()",
      "XR_DB_CODEPAGE('C', 'Ansi')", "XR_DBUSEAREA(.F., , 'C', , .T., .T.)", "FIELDGET(1)",
      "DBCREATEINDEX('C_NAME', 'NAME')", "FIELDGET(1)", "DBSEEK('ca')", "RECNO()", "XR_DB_SUBSTR('ABCDEFGH', 1, 2)"],
     "\n\n\nca\xa4a\n\nabc\n\n.T.\n.T.\nca\xf1a  \n\nabc   \n.T.\n0000000001\nAB\n"),
]
