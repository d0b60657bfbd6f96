#!/usr/bin/env python3
"""Tables as other dBASE readers and writers see them (black-box checks).

  table_interop.py TABLE_TOOL ours    our files (memo fields, two indexes) read
                                      by python3-dbf and by the Perl XBase
                                      module, the indexes walked in key order
  table_interop.py TABLE_TOOL theirs  a table python3-dbf writes, read by ours
  table_interop.py TABLE_TOOL changed XREVAL
                                      our table after a field is added, one deleted
                                      and one changed, read by python3-dbf
  table_interop.py TABLE_TOOL killed XREVAL
                                      a structure change killed at several moments:
                                      python3-dbf reads the old table or the new one,
                                      with every record
"""
import os
import subprocess
import sys
import tempfile

try:
    import dbf
except ImportError:  # the module lives with the system's interpreter
    if sys.executable != '/usr/bin/python3' and os.path.exists('/usr/bin/python3'):
        os.execv('/usr/bin/python3', ['/usr/bin/python3'] + sys.argv)
    raise

TOOL = os.path.abspath(sys.argv[1])

# (deleted, name, qty, born, ok, note, code); names hold 1252 letters.
RECORDS = [
    ('', 'pear', '3.50', '20200102', 'T', 'short memo', '7'),
    ('', 'apple', '-2.00', '', 'F', '', '-15'),
    ('*', 'fig', '10.25', '19991231', 'T', 'line one\\nline two', '300'),
    ('', 'Banana', '0.00', '20240229', 'F', 'x' * 1500, '0'),
    ('', 'cherry \xf1', '123456.78', '18991231', 'T', 'y' * 509, '42'),
    ('', 'apple', '1.00', '20000101', 'T', 'z' * 510, '-3'),
]
MEMO = lambda s: s.replace('\\n', '\r\n')


def fail(msg):
    print('FAIL:', msg)
    sys.exit(1)


def check(got, want, what):
    if got != want:
        fail(f'{what}: got {got!r}, want {want!r}')


def ours(tmp):
    lines = os.path.join(tmp, 'in.tsv')
    with open(lines, 'wb') as f:
        for r in RECORDS:
            f.write(('\t'.join(r) + '\n').encode('cp1252'))
    subprocess.run([TOOL, 'write', 'PEOPLE.DBF', 'in.tsv'], cwd=tmp, check=True)

    # python3-dbf: fields, values, deleted flags, memos.
    t = dbf.Table(os.path.join(tmp, 'PEOPLE.DBF'), codepage='cp1252')
    t.open(dbf.READ_ONLY)
    check(list(t.field_names), ['name', 'qty', 'born', 'ok', 'note', 'code'], 'dbf field names')
    check(len(t), len(RECORDS), 'dbf record count')
    for rec, want in zip(t, RECORDS):
        check(dbf.is_deleted(rec), want[0] == '*', 'dbf deleted flag')
        check(rec.name.rstrip(), want[1], 'dbf NAME')
        check(round(float(rec.qty), 2), float(want[2]), 'dbf QTY')
        check(rec.born.strftime('%Y%m%d') if rec.born else '', want[3], 'dbf BORN')
        check(rec.ok, want[4] == 'T', 'dbf OK')
        check(rec.note, MEMO(want[5]), 'dbf NOTE')
        check(int(rec.code), int(want[6]), 'dbf CODE')
    t.close()

    # Perl XBase: the same records, and both indexes in key order.
    perl = r'''
use strict; use XBase;
my $t = new XBase "PEOPLE.DBF" or die XBase->errstr;
print join(",", $t->field_names), "\n";
print join(",", $t->field_types), "\n";
print join(",", $t->field_lengths), "\n";
for my $i (0 .. $t->last_record) {
  my @r = $t->get_record($i);
  for (@r) { $_ = "" unless defined; s/\r/\\r/g; s/\n/\\n/g; }
  print join("|", @r), "\n";
}
for my $ix (["PEOPLE_NAME.NTX", "NAME"], ["PEOPLE_CODE.NTX", "CODE"]) {
  my $c = $t->prepare_select_with_index($ix->[0], $ix->[1]) or die $t->errstr;
  my @k;
  while (my @d = $c->fetch) { push @k, $d[0]; }
  print "IX ", join("|", @k), "\n";
}
'''
    out = subprocess.run(['perl', '-e', perl], cwd=tmp, check=True, capture_output=True).stdout.decode('cp1252')
    lines = out.splitlines()
    check(lines[0], 'NAME,QTY,BORN,OK,NOTE,CODE', 'perl field names')
    check(lines[1], 'C,N,D,L,M,N', 'perl field types')
    check(lines[2], '20,10,8,1,10,6', 'perl field lengths')
    for line, want in zip(lines[3:3 + len(RECORDS)], RECORDS):
        f = line.split('|')
        check(f[0], '1' if want[0] == '*' else '0', 'perl deleted flag')
        check(f[1].rstrip(), want[1], 'perl NAME')
        check(float(f[2]), float(want[2]), 'perl QTY')
        check(f[3], want[3], 'perl BORN')
        check(f[4], '1' if want[4] == 'T' else '0', 'perl OK')
        check(f[5], want[5].replace('\\n', '\\r\\n'), 'perl NOTE')
        check(int(f[6]), int(want[6]), 'perl CODE')
    # The reader's cursor passes over deleted records.
    live = [r for r in RECORDS if r[0] != '*']
    names = sorted(r[1] for r in live)
    check(lines[3 + len(RECORDS)], 'IX ' + '|'.join(names), 'perl NAME index order')
    codes = sorted(int(r[6]) for r in live)
    got = [int(x) for x in lines[4 + len(RECORDS)][3:].split('|')]
    check(got, codes, 'perl CODE index order')
    big_index(tmp)


def big_index(tmp):
    """A multi-level index: 3000 keys in shuffled order, negative numbers too."""
    rows = [('', f'k{(i * 7919) % 3000:05d}', '0', '', 'F', '', str((i * 613) % 3000 - 1500))
            for i in range(3000)]
    with open(os.path.join(tmp, 'big.tsv'), 'w') as f:
        for r in rows:
            f.write('\t'.join(r) + '\n')
    subprocess.run([TOOL, 'write', 'BIG.DBF', 'big.tsv'], cwd=tmp, check=True)
    perl = r'''
use strict; use XBase;
my $t = new XBase "BIG.DBF" or die XBase->errstr;
for my $ix (["BIG_NAME.NTX", "NAME"], ["BIG_CODE.NTX", "CODE"]) {
  my $c = $t->prepare_select_with_index($ix->[0], $ix->[1]) or die $t->errstr;
  my @k;
  while (my @d = $c->fetch) { push @k, $d[0]; }
  print join("|", @k), "\n";
}
'''
    out = subprocess.run(['perl', '-e', perl], cwd=tmp, check=True, capture_output=True).stdout.decode()
    names, codes = out.splitlines()
    check(names.split('|'), sorted(r[1] for r in rows), 'perl order of 3000 names')
    check([int(c) for c in codes.split('|')], sorted(int(r[6]) for r in rows), 'perl order of 3000 numbers')


def theirs(tmp):
    path = os.path.join(tmp, 'theirs.dbf')
    t = dbf.Table(path, 'name C(12); qty N(8,3); born D; ok L; note M', dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    t.append(('Ana', 1.5, dbf.Date(2020, 1, 2), True, 'hello memo'))
    t.append(('Bob', -3.25, None, False, 'm' * 1200))
    t.append(('Eve', 0, dbf.Date(1999, 12, 31), None, ''))
    dbf.delete(t[1])
    t.close()
    out = subprocess.run([TOOL, 'dump', 'theirs.dbf'], cwd=tmp, check=True, capture_output=True).stdout.decode('cp1252')
    want = [
        'F NAME C 12 0', 'F QTY N 8 3', 'F BORN D 8 0', 'F OK L 1 0', 'F NOTE M 10 0',
        'R  |Ana         |1.500|20200102|T|hello memo',
        'R *|Bob         |-3.250||F|' + 'm' * 1200,
        'R  |Eve         |0.000|19991231|F|',
    ]
    check(out.splitlines(), want, 'our reading of a python3-dbf table')


def changed(tmp):
    lines = os.path.join(tmp, 'in.tsv')
    with open(lines, 'wb') as f:
        for r in RECORDS:
            f.write(('\t'.join(r) + '\n').encode('cp1252'))
    subprocess.run([TOOL, 'write', 'PEOPLE.DBF', 'in.tsv'], cwd=tmp, check=True)
    out = subprocess.run([os.path.abspath(sys.argv[3]), "XR_DB_CMP('PEOPLE', 'ADD', 'EXTRA', 'C', 5)",
                          "XR_DB_CMP('PEOPLE', 'DEL', 'OK')", "XR_DB_CMP('PEOPLE', 'MOD', 'CODE', 'N', 8, 1)"],
                         cwd=tmp, check=True, capture_output=True).stdout
    check(out, b'0000000000\n' * 3, 'structure change results')
    t = dbf.Table(os.path.join(tmp, 'PEOPLE.DBF'), codepage='cp1252')
    t.open(dbf.READ_ONLY)
    check(list(t.field_names), ['name', 'qty', 'born', 'note', 'extra', 'code'], 'fields after the changes')
    check(len(t), len(RECORDS), 'records after the changes')
    for rec, want in zip(t, RECORDS):
        check(dbf.is_deleted(rec), want[0] == '*', 'deleted flag after the changes')
        check(rec.name.rstrip(), want[1], 'NAME after the changes')
        check(rec.born.strftime('%Y%m%d') if rec.born else '', want[3], 'BORN after the changes')
        check(rec.note, MEMO(want[5]), 'NOTE after the changes')
        check(rec.extra.rstrip(), '', 'EXTRA after the changes')
        check(float(rec.code), float(want[6]), 'CODE after the changes')
    t.close()


def killed(tmp):
    import signal
    import time
    copies = 400
    lines = os.path.join(tmp, 'in.tsv')
    with open(lines, 'wb') as f:
        for _ in range(copies):
            for r in RECORDS:
                f.write(('\t'.join(r) + '\n').encode('cp1252'))
    change = [os.path.abspath(sys.argv[3]), "XR_DB_CMP('PEOPLE', 'ADD', 'EXTRA', 'C', 5)"]
    old_fields = ['name', 'qty', 'born', 'ok', 'note', 'code']

    def check_table(what):
        t = dbf.Table(os.path.join(tmp, 'PEOPLE.DBF'), codepage='cp1252')
        t.open(dbf.READ_ONLY)
        fields = list(t.field_names)
        if fields not in (old_fields, old_fields + ['extra']):
            fail(f'{what}: fields {fields}')
        check(len(t), copies * len(RECORDS), f'{what}: records')
        for i, rec in enumerate(t):
            want = RECORDS[i % len(RECORDS)]
            check(rec.name.rstrip(), want[1], f'{what}: NAME of record {i + 1}')
            check(rec.note, MEMO(want[5]), f'{what}: NOTE of record {i + 1}')
        t.close()
        return len(fields) > len(old_fields)

    subprocess.run([TOOL, 'write', 'PEOPLE.DBF', 'in.tsv'], cwd=tmp, check=True)
    start = time.monotonic()
    subprocess.run(change, cwd=tmp, check=True, capture_output=True)
    whole = time.monotonic() - start
    check(check_table('uninterrupted'), True, 'the change went through')
    seen = set()
    for k in range(1, 10):
        subprocess.run([TOOL, 'write', 'PEOPLE.DBF', 'in.tsv'], cwd=tmp, check=True)
        p = subprocess.Popen(change, cwd=tmp, stdout=subprocess.DEVNULL)
        time.sleep(whole * k / 10)
        p.send_signal(signal.SIGKILL)
        p.wait()
        seen.add(check_table(f'killed after {k}/10 of a run'))
        for name in os.listdir(tmp):  # what a killed run leaves beside the table
            if '~' in name:
                os.remove(os.path.join(tmp, name))
    print('ok', 'old and new tables seen' if len(seen) == 2 else 'one kind of table seen')


with tempfile.TemporaryDirectory() as tmp:
    {'ours': ours, 'theirs': theirs, 'changed': changed, 'killed': killed}[sys.argv[2]](tmp)
print('ok')
