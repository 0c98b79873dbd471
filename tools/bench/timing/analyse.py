#!/usr/bin/env python3
"""The timing bench's figures from its runs (tools/bench/timing/timing.sh): one directory per
window scale, each with the injection times (one file per case, real-time microseconds), the
session record, the press log, the history, the probe's frames and its SDL_Init time.

Each input event's time in the record ("i <ms>" before the key, button or move line, whole ms of
the game's steady clock) is put on the real-time clock through the probe's SDL_Init time, and set
against the injection it answers (the n-th event of its kind inside the case's span). A press's ms
in the press log is that time less the board's start: checked for every press on the board."""
import csv
import statistics
import sys
from pathlib import Path

CASES = [
    ("title-move", "m", "move", "title starfield (busy)"),
    ("build-move", "m", "move", "board being built (busy)"),
    ("board-click", "b", "mouse press", "waiting board"),
    ("board-key", "k", "key press", "waiting board"),
    ("board-move", "m", "move", "waiting board"),
]


def events(record):
    """(kind, value, game ms) of every timed input, in order."""
    out, stamp, body = [], None, False
    for line in record.read_text().splitlines():
        if line == "events":
            body = True
            continue
        if not body:
            continue
        parts = line.split(" ", 3)
        if len(parts) < 3:
            continue
        kind, value = parts[2], parts[3] if len(parts) > 3 else ""
        if kind == "i":
            stamp = int(value)
        elif kind in ("k", "b", "m"):
            if stamp is not None:
                out.append((kind, value, stamp))
            stamp = None
    return out


def figures(lags):
    return (statistics.mean(lags), statistics.median(lags), statistics.pstdev(lags), max(lags, key=abs))


def run(directory):
    d = Path(directory)
    init_us = int((d / "clock").read_text().split()[1])
    evs = events(d / "record.zvr")
    rows = []
    matched_presses = []
    for case, kind, what, where in CASES:
        f = d / case
        if not f.exists():
            continue
        inj = [int(x) for x in f.read_text().split()]
        if not inj:
            continue
        lo, hi = inj[0] - 20_000, inj[-1] + 1_000_000
        wanted = [e for e in evs if e[0] == kind and (kind != "b" or e[1] == "1")
                  and lo <= init_us + e[2] * 1000 <= hi]
        n = min(len(inj), len(wanted))
        lags = [(init_us + wanted[i][2] * 1000 - inj[i]) / 1000 for i in range(n)]
        rows.append((what, where, len(inj), n, *figures(lags)))
        if kind in ("b", "k"):
            matched_presses += [(init_us + w[2] * 1000, w[2]) for w in wanted[:n]]
    # The press log's ms are the event times from the board's start.
    presses = [r for r in csv.DictReader((d / "presses.csv").open()) if r["event"] == "press"]
    board = [r for r in presses if r["board"].endswith("-1")]
    stamps = sorted(s for _, s in matched_presses)
    checked = mismatched = 0
    if board and stamps and len(board) >= len(stamps):
        start = stamps[0] - int(board[-len(stamps)]["ms"])
        for r, s in zip(board[-len(stamps):], stamps):
            checked += 1
            mismatched += int(r["ms"]) != s - start
    else:
        start = None
    # The onset: the board's start plus onset_ms, against the probe's first frame after the start.
    onset = None
    hist = list(csv.DictReader((d / "history.csv").open()))
    if start is not None and hist and hist[0].get("onset_ms"):
        frames = [int(l.split()[0]) for l in (d / "frames").read_text().splitlines() if l.strip()]
        start_us = init_us + start * 1000
        after = [t for t in frames if t >= start_us - 1000]
        if after:
            onset = (start_us + int(hist[0]["onset_ms"]) * 1000 - after[0]) / 1000
            onset = (int(hist[0]["onset_ms"]), onset)
    return rows, checked, mismatched, onset


def main():
    print("| backend | input | while | presses | lag mean | lag median | SD | worst |")
    print("|---|---|---|---|---|---|---|---|")
    notes = []
    for i, directory in enumerate(sys.argv[1:]):
        rows, checked, mismatched, onset = run(directory)
        scale = i + 1
        for what, where, injected, n, mean, median, sd, worst in rows:
            count = str(n) if n == injected else f"{n} of {injected}"
            print(f"| window, scale {scale} | {what} | {where} | {count} | {mean:.2f} ms | {median:.2f} ms | "
                  f"{sd:.2f} ms | {worst:.2f} ms |")
        notes.append(f"scale {scale}: {checked} presses' ms checked against their event times, {mismatched} differ")
        if onset:
            notes.append(f"scale {scale}: onset_ms {onset[0]}; the game's onset minus the probe's present of the "
                         f"first frame after the start: {onset[1]:.2f} ms")
    for n in notes:
        print(n)


if __name__ == "__main__":
    main()
