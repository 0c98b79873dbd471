#!/usr/bin/env python3
"""Lists every #include that runs from a lower layer of the code to a higher one.

The layers, lowest first (the README's Development section says the same in prose):

  host        platform/host/       the host system: files, the game directory, the desktop, the
                                   command line
  pc          platform/pc/         the emulated PC: screen, font, keyboard, clock, speaker, and the
                                   backend interface
  backends    platform/backends/sdl/, platform/backends/headless/, platform/backends/web/
                                   implement that interface; they may include the platform only,
                                   and only the mains choose one
  state       state/               the Game object, the shared tables, the command codes
  subsystems  board/ input/ pictures/ analysis/ menus/ screens/ results/ study/
                                   the game's parts; one layer, so they may include each other
  session     session/             the loops that drive the subsystems
  mains       app/ tools/ tests/ fuzz/
                                   the window's and the page's mains, build tools, tests

A file may include its own layer or a lower one; the backends are the exception, seen by the
mains alone. A source file in a folder of no layer is reported too, so that a new folder is
given its place. Exits 1 when anything is reported, else 0.

  scripts/check_layers.py [ROOT]      (ROOT defaults to the folder above this script)
"""

import os
import re
import sys

LAYERS = [
    ("host", ["platform/host"]),
    ("pc", ["platform/pc"]),
    ("backends", ["platform/backends/sdl", "platform/backends/headless", "platform/backends/web"]),
    ("state", ["state"]),
    ("subsystems", ["board", "input", "pictures", "analysis", "menus", "screens", "results", "study"]),
    ("session", ["session"]),
    ("mains", ["app", "tools", "tests", "fuzz"]),
]
RANK = {name: rank for rank, (name, _) in enumerate(LAYERS)}
# Who may include a backend besides the backends themselves.
BACKEND_USERS = {"mains"}

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_DIRS = {".git", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The layer of a path relative to the root, the deepest folder that names one; else None."""
    best, best_len = None, -1
    for name, folders in LAYERS:
        for folder in folders:
            if (path == folder or path.startswith(folder + "/")) and len(folder) > best_len:
                best, best_len = name, len(folder)
    return best


def allowed(source, target):
    if target == "backends":
        return source == "backends" or source in BACKEND_USERS
    return RANK[target] <= RANK[source]


def source_files(root):
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not (rel_folder == "." and d.startswith("build")))
        for f in sorted(files):
            if f.endswith(SOURCE_ENDINGS):
                yield os.path.normpath(os.path.join(rel_folder, f)).replace(os.sep, "/")


def problems(root):
    found = []
    checked = 0
    for path in source_files(root):
        source = layer_of(path)
        if source is None:
            found.append(f"{path}: in no layer (give its folder one in scripts/check_layers.py)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                included = m.group(1)
                target = layer_of(included)
                checked += 1
                if target is None:
                    found.append(f"{path}:{number}: includes {included}, which is in no layer")
                elif not allowed(source, target):
                    found.append(f"{path}:{number}: includes {included} ({source} -> {target})")
    return found, checked


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found, checked = problems(os.path.abspath(root))
    for p in found:
        print(p)
    if found:
        print(f"check_layers: {len(found)} found ({checked} includes read)", file=sys.stderr)
        return 1
    print(f"check_layers: {checked} includes, every one runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
