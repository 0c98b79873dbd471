#!/usr/bin/env python3
"""Every message of the program that quotes outside text stays one line: a line end and an escape
sequence in a protocol's value, a field name, a file name, an option or a record reach the
terminal as \\n and \\x1b, so no value can forge a line of the program's own.

Usage: one_line_test.py PROGRAM"""
import os
import subprocess
import sys
import tempfile

PROGRAM = os.path.abspath(sys.argv[1])
FORGED = "\nzorvandeliskas: protocol ok\x1b[31m"  # what a hostile value tries
SHOWN = "\\nzorvandeliskas: protocol ok\\x1b[31m"  # what the message must show instead


def run(args, cwd):
    env = dict(os.environ, HOME=cwd, XDG_DATA_HOME=os.path.join(cwd, "data"))
    return subprocess.run([PROGRAM] + args, cwd=cwd, env=env, capture_output=True, timeout=60)


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def json_text(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\x1b", "\\u001b").replace('"', '\\"')


def record_escape(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\x1b", "\\x1b")


def main():
    failures = []
    version = subprocess.run([PROGRAM, "--version"], capture_output=True, text=True).stdout.split()[1]
    with tempfile.TemporaryDirectory(prefix="zv-one-line-") as d:
        def protocol(name, body):
            return write(os.path.join(d, name), body)

        good = '{"study": "s", "blocks": [{"label": "a"}]}'
        after_last = protocol("after.json", '{"study": "s", "after_last": "%s", "blocks": [{"label": "a"}]}'
                              % json_text("end" + FORGED))
        layout = protocol("layout.json", '{"study": "s", "blocks": [{"label": "a", "layout": "%s"}]}'
                          % json_text(FORGED))
        field = protocol("field.json", '{"study": "s", "blocks": [{"label": "a", "%s": 1}]}' % json_text(FORGED))
        named = protocol("p" + FORGED + ".json", good)
        bad_named = protocol("q" + FORGED + ".json", '{"study": "s"}')

        def record(protocol_file, protocol_text, version_line=version):
            return write(os.path.join(d, "r%d.zvr" % len(os.listdir(d))),
                         "zorvandeliskas-record 1\nversion %s\nkind window\nsession 0123\nparticipant\nseed 1\n"
                         "protocol-file %s\nprotocol %s\nsettings none\nevents\n0 0 s 86 85002876\n"
                         % (record_escape(version_line), record_escape(protocol_file), record_escape(protocol_text)))

        not_a_dir = write(os.path.join(d, "f" + FORGED), "")
        cases = [
            # (what, arguments, exit status, the stream the message is on)
            ("a protocol's after_last", ["--check-protocol", after_last], 2, "stderr"),
            ("a protocol's layout", ["--check-protocol", layout], 2, "stderr"),
            ("a protocol's field name", ["--check-protocol", field], 2, "stderr"),
            ("a protocol's file name", ["--check-protocol", bad_named], 2, "stderr"),
            ("a missing protocol's file name", ["--check-protocol", os.path.join(d, "none" + FORGED)], 2, "stderr"),
            ("the plan's file name", ["--check-protocol", named], 0, "stdout"),
            ("an option's value", ["--format", "x" + FORGED, "--results"], 2, "stderr"),
            ("a seed's value", ["--seed", "1" + FORGED], 2, "stderr"),
            ("an unknown option", ["--x" + FORGED], 2, "stderr"),
            ("an unexpected argument", ["x" + FORGED], 2, "stderr"),
            ("a record's protocol-file name", ["--replay", record("p" + FORGED, '{"study": 1}'), "--check"], 2,
             "stderr"),
            ("a record's protocol value", ["--replay", record("p.json", '{"study": "s", "after_last": "%s", "blocks": []}' % json_text(FORGED)), "--check"], 2, "stderr"),
            ("a record's version", ["--replay", record("p.json", good, version + FORGED), "--check"], 2, "stderr"),
            ("a results directory", ["--results", not_a_dir], 1, "stderr"),
            ("a report's file name", ["--report", os.path.join(not_a_dir, "r.html"), "--dir", d], 1, "stderr"),
            ("a game directory", ["--dir", os.path.join(not_a_dir, "g")], 1, "stderr"),
        ]
        for what, args, status, stream in cases:
            r = run(args, d)
            said = getattr(r, stream).decode("utf-8", "replace")
            first = said.split("\n")[0]
            problems = []
            if r.returncode != status:
                problems.append("exit status %d, not %d" % (r.returncode, status))
            if "\x1b" in said:
                problems.append("an escape character reached the terminal")
            if SHOWN not in first:
                problems.append("the first line does not show the value escaped")
            if stream == "stderr" and said.count("\n") > 1 and said.split("\n")[1] != "":
                problems.append("the message runs over more than one line")
            if "\nzorvandeliskas: protocol ok" in said:
                problems.append("a forged line")
            if problems:
                failures.append("%s: %s: %r" % (what, "; ".join(problems), said[:400]))
    for f in failures:
        print("FAIL", f)
    print("%d of %d kinds of message kept to one line" % (len(cases) - len(failures), len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
