#!/usr/bin/env python3
"""scripts/check_layers.py run on small made-up trees: each fault is found, and only faults are."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")

LAYERS = """\
zv_layer(host DIRS platform/host VARIANTS posix web)
zv_layer(pc DIRS platform/pc USES host)
zv_layer(headless DIRS platform/backends/headless USES pc)
zv_layer(state DIRS state USES pc)
zv_layer(board DIRS board USES state)
zv_layer(analysis DIRS analysis USES state)
zv_layer(session DIRS session USES board analysis)
set(ZV_MAIN_DIRS app tests)
"""

# Every tree starts from these files, which keep to the rules.
CLEAN = {
    "platform/host/files.h": "#pragma once\n#include <cstdio>\nint hostRead();\n",
    "platform/host/files.cpp": '#include "platform/host/files.h"\n#include <fstream>\n'
                               'int hostRead() { std::ifstream in("x"); return in ? 1 : 0; }\n',
    "platform/host/posix/sync.cpp": '#include "platform/host/files.h"\n#include <unistd.h>\n',
    "platform/host/web/sync.cpp": '#include <emscripten.h>\n#include "platform/host/files.h"\n',
    "platform/pc/screen.h": '#pragma once\n#include "platform/host/files.h"\n',
    "state/game.h": '#pragma once\n#include "platform/pc/screen.h"\n#include <filesystem>\n'
                    "struct Game { std::filesystem::path dir; };\n",
    "board/board.cpp": '#include "state/game.h"\n'
                       '// std::cout << "printf(" in a comment, and std::getenv( in a string:\n'
                       'const char* kText = "std::getenv(\\"HOME\\") fopen(";\n'
                       "int area(int w, int h) { return w * h; }\n",
    "analysis/graphs.cpp": '#include "state/game.h"\nint graphs() { return 0; }\n',
    "session/round.cpp": '#include "board/board.h"\n#include "analysis/graphs.h"\n',
    "board/board.h": "#pragma once\n",
    "analysis/graphs.h": "#pragma once\n",
    "app/main.cpp": '#include <iostream>\n#include "platform/backends/headless/headless.h"\n'
                    '#include "session/round.h"\nint main() { std::cout << std::getenv("HOME"); }\n',
    "platform/backends/headless/headless.h": '#pragma once\n#include "platform/pc/screen.h"\n',
    "session/round.h": "#pragma once\n",
}


def make_tree(root, changes):
    files = dict(CLEAN)
    files.update(changes)
    os.makedirs(os.path.join(root, "cmake"))
    with open(os.path.join(root, "cmake", "layers.cmake"), "w") as f:
        f.write(LAYERS)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run(root, *extra):
    r = subprocess.run([sys.executable, SCRIPT, *extra, root], capture_output=True, text=True)
    return r.returncode, r.stdout


class IncludesAndCalls(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {})
            status, out = run(root)
            self.assertEqual(status, 0, out)

    def test_each_fault_is_reported_where_it_is(self):
        cases = [
            # (what, the changed file, its text, what the report says)
            ("an upward include", "platform/pc/font.cpp", '#include "state/game.h"\n',
             "platform/pc/font.cpp:1: includes state/game.h (pc may not use state)"),
            ("a sibling's include", "board/buttons.cpp", '#include "analysis/graphs.h"\n',
             "board/buttons.cpp:1: includes analysis/graphs.h (board may not use analysis)"),
            ("a backend seen by the game", "session/loop.cpp", '#include "platform/backends/headless/headless.h"\n',
             "session/loop.cpp:1: includes platform/backends/headless/headless.h (session may not use headless)"),
            ("a variant chosen in a shared file", "platform/host/lock.cpp",
             '#include "platform/host/files.h"\n#ifdef __EMSCRIPTEN__\nint x;\n#endif\n',
             "platform/host/lock.cpp:2: chooses the build's variant inside a shared file"),
            ("a variant chosen above the platform", "state/v.h", "#pragma once\n#if defined(__EMSCRIPTEN__)\n#endif\n",
             "state/v.h:2: chooses the build's variant inside a shared file"),
            ("a folder of no layer", "extras/x.cpp", "int x;\n", "extras/x.cpp: in no layer"),
            ("a stream header above the platform", "board/b.cpp", "#include <fstream>\n",
             "board/b.cpp:1: includes <fstream>, a system header above the platform"),
            ("a system header above the platform", "state/s.cpp", "#include <sys/stat.h>\n",
             "state/s.cpp:1: includes <sys/stat.h>"),
            ("the error stream", "analysis/a.cpp", '\nvoid f() { std::cerr << "x"; }\n',
             "analysis/a.cpp:2: calls the console directly (std::cerr)"),
            ("printf", "board/p.cpp", 'void f() { printf("%d", 1); }\n', "board/p.cpp:1: calls the console directly"),
            ("the environment", "session/e.cpp", 'const char* h = std::getenv("HOME");\n',
             "session/e.cpp:1: calls the environment directly"),
            ("a random device", "board/r.cpp", "int f() { std::random_device d; return d(); }\n",
             "board/r.cpp:1: calls a random device directly"),
            ("the wall clock", "state/t.cpp", "long f() { return time(nullptr); }\n",
             "state/t.cpp:1: calls the clock directly"),
            ("a POSIX open", "board/o.cpp", 'int f() { return ::open("x", 0); }\n',
             "board/o.cpp:1: calls files directly"),
            ("a file stream", "analysis/f.cpp", 'void f() { std::ifstream in("x"); }\n',
             "analysis/f.cpp:1: calls files directly (std::ifstream)"),
            ("a file system query", "session/q.cpp", 'bool f() { return std::filesystem::exists("x"); }\n',
             "session/q.cpp:1: calls files directly"),
        ]
        for what, path, text, said in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, {path: text})
                status, out = run(root)
                self.assertEqual(status, 1, out)
                self.assertIn(said, out)
                self.assertEqual(len(out.strip().splitlines()), 1, out)


@unittest.skipUnless(shutil.which("c++") and shutil.which("ar") and shutil.which("nm"), "needs c++, ar and nm")
class Links(unittest.TestCase):
    def archive(self, build, layer, source):
        cpp = os.path.join(build, layer + ".cpp")
        with open(cpp, "w") as f:
            f.write(source)
        obj = os.path.join(build, layer + ".o")
        subprocess.run(["c++", "-c", cpp, "-o", obj], check=True)
        subprocess.run(["ar", "rcs", os.path.join(build, f"libzv_{layer}.a"), obj], check=True)

    def test_a_call_to_a_layer_above_is_reported(self):
        cases = [
            ("downward", "int stateCount() { return 2; }\n", "int stateCount();\nint hostCount() { return 1; }\n",
             None),
            ("upward", "int stateCount() { return 2; }\n",
             "int stateCount();\nint hostCount() { return stateCount(); }\n",
             "libzv_host.a takes stateCount() from state (host may not use state)"),
        ]
        for what, state, host, said in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, {})
                build = os.path.join(root, "build")
                os.makedirs(build)
                self.archive(build, "state", state)
                self.archive(build, "host", host)
                status, out = run(root, "--build", build)
                if said is None:
                    self.assertEqual(status, 0, out)
                else:
                    self.assertEqual(status, 1, out)
                    self.assertIn(said, out)


if __name__ == "__main__":
    unittest.main()
