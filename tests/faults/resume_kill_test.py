#!/usr/bin/env python3
"""Kills the real game (SIGKILL) in the middle of a study's second board, twice, each time at a
random moment, and starts it again with the same command: each start must go on at trial 2, as
attempt 2 and then 3, never at the practice; the last plays trial 2 to its time limit. The
window is SDL's dummy video driver, so no display is needed; the protocol says "resume", so the
same command goes on without a question. Exit status 1 with what differed.

    resume_kill_test.py PATH/TO/zorvandeliskas [--seed S]
"""
import argparse
import csv
import glob
import io
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PICTURES = ["Bixm1.dat", "Bixm2.dat", "Bixm3.dat", "Bixm4.dat", "Bixklau.dat", "BIXekm.dat", "Bixku.dat"]
HISTORY = "rezultatai.csv"
# Trial 1 ends by its time limit (a finished board); trial 2 is the one cut off. No block text and
# no time-limit words: with the dummy driver no key comes to pass one.
PROTOCOL = """{"study": "nutrauktas", "intro": false, "resume": "resume", "time_limit_text": "", "blocks": [
  {"label": "Praktika", "level": 1, "seed": 11, "practice": true, "time_limit_s": 1},
  {"label": "Testas", "level": 2, "seed": 21, "time_limit_s": 3}]}
"""


def history(directory):
    path = os.path.join(directory, HISTORY)
    if not os.path.exists(path):
        return []
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(io.StringIO(f.read())))


def wait_for(what, condition, proc, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        if proc.poll() is not None:
            raise RuntimeError(f"the game ended (status {proc.returncode}) before {what}")
        time.sleep(0.02)
    raise RuntimeError(f"no {what} within {timeout} s")


def journals(directory):
    return set(glob.glob(os.path.join(directory, ".zurnalas-*.csv")))


def journal_holds_trial_two(directory, before):
    """The board in play has its row in the journal of the program just started from its start."""
    for name in journals(directory) - before:
        with open(name, encoding="utf-8", errors="replace") as f:
            if ",Testas,2," in f.read():
                return True
    return False


def start(game, directory):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", ZV_SOFTWARE_RENDER="1")
    command = [game, "--dir", directory, "--protocol", os.path.join(directory, "studija.json"), "--participant", "P02"]
    return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("game")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    pictures = os.path.join(os.path.dirname(os.path.abspath(args.game)), "game")
    directory = tempfile.mkdtemp(prefix="zv-resume-kill-")
    problems = []
    try:
        for p in PICTURES:
            shutil.copy(os.path.join(pictures, p), directory)
        with open(os.path.join(directory, "studija.json"), "w") as f:
            f.write(PROTOCOL)
        for kill in range(2):
            before = journals(directory)
            proc = start(args.game, directory)
            try:
                wait_for("trial 2 in play", lambda: journal_holds_trial_two(directory, before), proc)
                time.sleep(rng.uniform(0.1, 2.0))  # within trial 2's 3 s
            finally:
                proc.send_signal(signal.SIGKILL)
                proc.wait()
            print(f"killed in trial 2 (start {kill + 1})")
        proc = start(args.game, directory)
        try:
            wait_for("row of trial 2 played to its end",
                     lambda: any(r["trial"] == "2" and r["outcome"] == "time-limit" for r in history(directory)), proc)
        finally:
            proc.send_signal(signal.SIGKILL)  # at the final words, which wait for a key
            _, err = proc.communicate()
        rows = [(r["trial"], r["attempt"], r["outcome"], r["seed"]) for r in history(directory)]
        expected = [("1", "1", "time-limit", "11"), ("2", "1", "interrupted", "21"), ("2", "2", "interrupted", "21"),
                    ("2", "3", "time-limit", "21")]
        # The last start's own row of its cut board is put in only at a later start: none is made.
        if rows != expected:
            problems.append(f"rows {rows}, expected {expected}")
        if err.strip():
            problems.append("stderr: " + err.decode("utf-8", "replace").strip())
    except RuntimeError as e:
        problems.append(str(e))
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok: each start went on at trial 2, attempts 2 and 3")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
