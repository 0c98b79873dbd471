#!/usr/bin/env python3
"""Kills a headless player (crash_player) with SIGKILL at random moments, many times over, in a
few game directories, some of them on their first run, a third of the times just as a board ends;
then starts the game once more in each and checks what the four tables hold: no torn row, no file
cut short, no press and no pointer reading lost that the player had seen the game take, every
board with one row whose counts are its presses', no row twice, no journal or copy left. Prints
the counts; exit status 1 when any is not zero.

    kill_test.py BUILD_DIR [--kills N] [--seed S]
"""
import argparse
import collections
import csv
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PICTURES = ["Bixm1.dat", "Bixm2.dat", "Bixm3.dat", "Bixm4.dat", "Bixklau.dat", "BIXekm.dat", "Bixku.dat"]
HISTORY, PRESSES, BOARDS, PATHS = "rezultatai.csv", "paspaudimai.csv", "lentos.csv", "kelias.csv"
OUTCOMES = {"completed", "ended", "next-level", "same-level", "from-level-one", "start-screen", "quit", "idle",
            "closed", "interrupted", "time-limit"}


def one_kill(player, directory, rng, seen, mode):
    proc = subprocess.Popen([player, directory, "--seed", str(rng.randrange(1, 10**6))], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, bufsize=1)
    deadline = time.monotonic() + (0.002 if mode == "early" else rng.uniform(0.05, 1.2))
    started = False
    endings_to_skip = rng.randrange(0, 4)
    os.set_blocking(proc.stdout.fileno(), mode != "ending")
    try:
        while True:
            if mode != "ending" and time.monotonic() >= deadline:
                break
            line = proc.stdout.readline() if mode == "ending" else None
            if mode != "ending":
                time.sleep(0.001)
                continue
            if not line:
                break
            started |= line.startswith("started")
            record(line, seen)
            if line.startswith("ending"):
                if endings_to_skip == 0:
                    break
                endings_to_skip -= 1
    finally:
        proc.send_signal(signal.SIGKILL)
        out, err = proc.communicate()
    for line in out.splitlines():
        started |= line.startswith("started")
        record(line, seen)
    return proc.returncode, err


def record(line, seen):
    parts = line.split()
    if len(parts) == 3 and parts[0] in ("found", "path"):
        key = (parts[0], parts[1])
        seen[key] = max(seen.get(key, 0), int(parts[2]))


def rows(path):
    """(torn, cut, header, rows) of a table; a torn row is one whose field count is not the header's."""
    if not os.path.exists(path):
        return 0, 0, None, []
    with open(path, "rb") as f:
        data = f.read()
    cut = 1 if data and not data.endswith(b"\r\n") else 0
    lines = data.decode("utf-8", "replace").split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    parsed = list(csv.reader(lines))
    header, body = parsed[0], parsed[1:]
    torn = sum(1 for r in body if len(r) != len(header))
    return torn, cut, header, [r for r in body if len(r) == len(header)]


def check(directory, seen):
    c = collections.Counter()
    tables = {}
    for name in (HISTORY, PRESSES, BOARDS, PATHS):
        torn, cut, header, body = rows(os.path.join(directory, name))
        c["torn rows"] += torn
        c["cut files"] += cut
        tables[name] = (header, body)
        lines = [",".join(r) for r in body]
        c["rows twice"] += len(lines) - len(set(lines))
    for entry in os.listdir(directory):
        if entry.startswith(".zurnalas-") or entry.endswith(".tmp") or "-nauji" in entry:
            c["files left"] += 1
    hh, history = tables[HISTORY]
    ph, presses = tables[PRESSES]
    bh, boards = tables[BOARDS]
    hcol = {n: i for i, n in enumerate(hh or [])}
    pcol = {n: i for i, n in enumerate(ph or [])}
    bcol = {n: i for i, n in enumerate(bh or [])}
    finds = collections.defaultdict(set)
    for r in presses:
        if r[pcol["event"]] == "press" and r[pcol["result"]] in ("found", "hint"):
            finds[r[pcol["board"]]].add(int(r[pcol["sought"]]))
    kh, path = tables[PATHS]
    kcol = {n: i for i, n in enumerate(kh or [])}
    readings = collections.Counter(r[kcol["board"]] for r in path)
    for (what, board), top in seen.items():
        if what == "found":
            c["presses lost"] += sum(1 for n in range(1, top + 1) if n not in finds[board])
        else:
            c["readings lost"] += max(0, top - readings[board])
    row_of = collections.Counter(r[hcol["board"]] for r in history)
    for r in history:
        if r[hcol["outcome"]] not in OUTCOMES:
            c["torn rows"] += 1
        if int(r[hcol["found"]]) != len(finds[r[hcol["board"]]]):
            c["rows unlike their presses"] += 1
        c["outcome " + r[hcol["outcome"]]] += 0  # listed below
    built = {r[bcol["board"]] for r in boards}
    c["boards without a row"] += sum(1 for b in built if row_of[b] == 0)
    c["boards with two rows"] += sum(1 for b in built if row_of[b] > 1)
    return c, collections.Counter(r[hcol["outcome"]] for r in history)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--per-directory", type=int, default=20)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    a = ap.parse_args()
    player = os.path.join(a.build, "crash_player")
    rng = random.Random(a.seed)
    totals, outcomes = collections.Counter(), collections.Counter()
    modes = collections.Counter()
    failed_starts = 0
    kills = 0
    root = tempfile.mkdtemp(prefix="zv-kill-")
    try:
        while kills < a.kills:
            directory = os.path.join(root, "d%d" % kills)
            os.makedirs(directory)
            for name in PICTURES:
                shutil.copy(os.path.join(a.build, "game", name), directory)
            seen = {}
            for i in range(min(a.per_directory, a.kills - kills)):
                # The first run of a directory is killed early: its files are being made.
                mode = "early" if i == 0 and rng.random() < 0.5 else rng.choice(["ending", "random", "random"])
                modes[mode] += 1
                code, err = one_kill(player, directory, rng, seen, mode)
                if code != -signal.SIGKILL:
                    failed_starts += 1
                    print("run ended by itself (%s): %s" % (code, err.strip()), file=sys.stderr)
                kills += 1
            start = subprocess.run([player, directory, "--start"], capture_output=True, text=True)
            if start.returncode != 0 or start.stderr.strip():
                failed_starts += 1
                print("the clean start failed (%d): %s" % (start.returncode, start.stderr.strip()), file=sys.stderr)
            c, o = check(directory, seen)
            totals += c
            totals.update({k: 0 for k in c})
            outcomes += o
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("kills: %d (%s), seed %d" % (kills, ", ".join("%s %d" % kv for kv in sorted(modes.items())), a.seed))
    bad = 0
    for name in ("torn rows", "cut files", "presses lost", "readings lost", "rows twice", "boards without a row",
                 "boards with two rows", "rows unlike their presses", "files left"):
        print("%s: %d" % (name, totals[name]))
        bad += totals[name]
    print("starts that failed: %d" % failed_starts)
    print("board rows by outcome: " + ", ".join("%s %d" % kv for kv in sorted(outcomes.items())))
    return 1 if bad or failed_starts else 0


if __name__ == "__main__":
    sys.exit(main())
