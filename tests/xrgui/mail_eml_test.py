#!/usr/bin/env python3
"""Mail through xreval as a program would send it: the message file written
when no mail client can take the message is parsed back with Python's email
package (headers, note and attachment bytes); a configured client gets the
compose window with the attachment; nothing is reported as sent."""
import email
import email.policy
import email.utils
import os
import subprocess
import sys
import tempfile

XREVAL = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def run(tmp, exprs, path_dir):
    env = {"HOME": tmp, "PATH": path_dir, "TZ": "UTC"}
    p = subprocess.run([XREVAL] + [e.encode("cp1252") for e in exprs], cwd=tmp, env=env,
                       capture_output=True)
    check(p.returncode == 0, f"xreval failed: {p.stderr!r}")
    return p.stdout.decode("cp1252").split("\n")


def emls(tmp):
    return sorted(f for f in os.listdir(tmp) if f.endswith(".eml"))


with tempfile.TemporaryDirectory() as tmp:
    bin_dir = os.path.join(tmp, "bin")
    os.mkdir(bin_dir)
    payload = bytes(range(256)) * 3 + os.urandom(4001)
    with open(os.path.join(tmp, "informe.bin"), "wb") as f:
        f.write(payload)
    call = ("XR_SENDMAIL({m}, 0, @s, 'Asunto ñ', 'Hola' + CHR(13) + CHR(10) + 'línea 2 ', 'Ana Pérez', "
            "'ana@x.org', 'Bob', 'bob@y.org', 'Carla', 'cc@z.org', {att})")

    # No mail client: method 2 writes the message file and says so.
    out = run(tmp, ["s := ''", call.format(m=2, att="'informe.bin'"), "s"], bin_dir)
    files = emls(tmp)
    check(len(files) == 1, f"one message file expected: {files}")
    check(out[1] == "0000000109", f"result {out[1]!r}")
    check(out[2] == f"XR_SendMail WARNING: Modo: MAPI, RC: 109 (NOT SENT, SAVED AS {tmp}/{files[0]})",
          f"status {out[2]!r}")
    with open(os.path.join(tmp, files[0]), "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    check(str(msg["Subject"]) == "Asunto ñ", f"subject {msg['Subject']!r}")
    check(msg["From"].addresses[0].display_name == "Ana Pérez", f"from {msg['From']!r}")
    check(msg["From"].addresses[0].addr_spec == "ana@x.org", "from address")
    check(msg["To"].addresses[0].addr_spec == "bob@y.org" and msg["To"].addresses[0].display_name == "Bob", "to")
    check(msg["Cc"] is None, "the cc recipient is not passed")
    check(email.utils.parseaddr(str(msg["Disposition-Notification-To"]))[1] == "ana@x.org", "receipt requested")
    check(msg.get_content_type() == "multipart/mixed", msg.get_content_type())
    body = msg.get_body(preferencelist=("plain",))
    # The line end before a boundary belongs to the boundary.
    check(body.get_content().replace("\r\n", "\n") == "Hola\nlínea 2 ", f"note {body.get_content()!r}")
    atts = list(msg.iter_attachments())
    check(len(atts) == 1, "one attachment")
    check(atts[0].get_filename() == "informe.bin", f"file name {atts[0].get_filename()!r}")
    check(atts[0].get_payload(decode=True) == payload, "attachment bytes differ")
    check(all(len(l) <= 78 for l in raw.split(b"\r\n")), "a line longer than 78 characters")
    check(b"\n" not in raw.replace(b"\r\n", b""), "bare line feeds")

    # A missing attachment: nothing is written; method 1 without a client
    # also writes the file; no attachment gives a plain text message.
    before = set(emls(tmp))
    out = run(tmp, ["s := ''", call.format(m=2, att="'nope.bin'"), "s",
                    call.format(m=0, att="''"), "s", "XR_SENDMAIL(7, 0, @s)", "s", "XR_SENDMAIL(7, 5, @s)", "s",
                    "XR_SENDMAIL(1, 0, @s, 'x', 'solo texto', , 'a@b.c', , 'd@e.f')"], bin_dir)
    check(out[1:9] == ["0000000011", "XR_SendMail ERROR: Modo: MAPI, RC: 11 (ATTACHMENT_NOT_FOUND)",
                       "00000000-1", "XR_SendMail con protocolo SMTP no esta implementado",
                       "00000000-2", "XR_SendMail: modo de envio invalido: 7",
                       "00000000-2", "XR_SendMail: modo de envio invalido: 7"], f"results {out[1:9]!r}")
    check(out[9] == "0000000109", f"method 1 without client {out[9]!r}")
    files = emls(tmp)
    check(len(files) == 2, f"two message files expected: {files}")
    new = sorted(set(files) - before)
    check(len(new) == 1, f"one new message file: {new}")
    with open(os.path.join(tmp, new[0]), "rb") as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.default)
    check(not msg.is_multipart() and msg.get_content().replace("\r\n", "\n") == "solo texto\n", "plain message")
    check(msg["From"].addresses[0].addr_spec == "a@b.c", "from without name")

    # A client set for mailto: links gets the compose window with the attachment.
    record = os.path.join(tmp, "xdg-email.args")
    with open(os.path.join(bin_dir, "xdg-mime"), "w") as f:
        f.write("#!/bin/sh\necho mailer.desktop\n")
    with open(os.path.join(bin_dir, "xdg-email"), "w") as f:
        f.write(f"#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > {record}\n")
    for s in ("xdg-mime", "xdg-email"):
        os.chmod(os.path.join(bin_dir, s), 0o755)
    os.environ["PATH"] = bin_dir + ":/bin:/usr/bin"
    out = run(tmp, ["s := 'EN'", call.format(m=1, att="'informe.bin'"), "s", "XR_SENDMAIL(0, 1, @s)", "s"],
              bin_dir + ":/bin:/usr/bin")
    check(out[1] == "0000000110", f"handed to client {out[1]!r}")
    check(out[2] == "XR_SendMail NOTIFY: Modo: MAPI, RC: 110 (IN THE COMPOSE WINDOW OF mailer.desktop, NOT YET SENT)",
          f"status {out[2]!r}")
    check(out[4] == "XR_SendMail with SMTP protocol,  not implemented", out[4])
    with open(record, "rb") as f:
        args = f.read().decode("utf-8").split("\n")
    check(args[:2] == ["--utf8", "--subject"] and args[2] == "Asunto ñ", f"args {args!r}")
    check("--attach" in args and args[args.index("--attach") + 1] == os.path.join(os.path.realpath(tmp), "informe.bin"),
          f"attach {args!r}")
    check(args[-2] == "bob@y.org" and "cc@z.org" not in args, f"recipients {args!r}")
    check(len(emls(tmp)) == 2, "no file written when the client took the message")
    # Sending without a window cannot go through the compose window: a file.
    out = run(tmp, ["s := ''", call.format(m=2, att="'informe.bin'")], bin_dir + ":/bin:/usr/bin")
    check(out[1] == "0000000109" and len(emls(tmp)) == 3, f"method 2 with a client {out[1]!r}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
