#!/usr/bin/env python3
"""Checks that the code keeps to its layers, and reports every place that does not:

  - an #include that runs upward, or sideways between siblings, or into a folder of no layer;
  - a build's variant chosen inside a shared file (an #if on __EMSCRIPTEN__): what differs between
    the window and the page lives in the variant folders a layer declares (VARIANTS posix web);
  - above the platform (state/, the subsystems, session/): an include of a system or stream
    header, or a direct call of the operating system: files, the clock, the environment, random
    devices, the console, the program's end (these go through platform/host and platform/pc);
  - with --build DIR: a symbol that a layer's archive (DIR/libzv_<layer>.a) takes from a layer it
    may not use, read with nm (--nm names another, e.g. the page's llvm-nm), as the build's own
    link checks would fail on it.

The layers and what each may use are declared once, in cmake/layers.cmake (its zv_layer lines);
a layer may use the layers it names, and through them the layers those name. The mains (app/,
tools/, tests/, fuzz/, and cmake/'s link-check main) may use every layer and call the system:
they are the programs, the build tools and the tests, which make their own fixtures. They alone
include a backend.

  scripts/check_layers.py [--build DIR [--nm NM]] [ROOT]      (ROOT defaults to the folder above this script)

Exits 1 when anything is reported, else 0.
"""

import argparse
import os
import re
import subprocess
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_DIRS = {".git", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
LAYER_LINE = re.compile(
    r"^zv_layer\((\w+)\s+DIRS\s+([^)]*?)(?:\s+VARIANTS\s+([^)]*?))?(?:\s+USES\s+([^)]*))?\)\s*$")
# A preprocessor test of the page's compiler: the sign of a variant kept in a shared file.
VARIANT_TEST = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b__EMSCRIPTEN__\b")
MAIN_DIRS_LINE = re.compile(r"^set\(ZV_MAIN_DIRS\s+([^)]*)\)\s*$")

# Headers that only the platform and the mains include.
SYSTEM_HEADERS = re.compile(
    r"^(fstream|iostream|cstdio|stdio\.h|unistd\.h|sys/.*|fcntl\.h|dirent\.h|random|ctime|time\.h|chrono|thread|"
    r"csignal|signal\.h|SDL.*|emscripten.*)$")
# Direct calls of the operating system, read in code without its comments and string literals.
SYSTEM_CALLS = [
    (re.compile(r"\bstd::(cout|cerr|clog|cin)\b"), "the console"),
    (re.compile(r"(?<![\w.>:])(std::)?(printf|fprintf|vprintf|vfprintf|puts|fputs|putchar|perror|getchar)\s*\("),
     "the console"),
    (re.compile(r"\b(stdout|stderr|stdin)\b"), "the console"),
    (re.compile(r"\bstd::(i|o)?fstream\b|\bstd::filebuf\b"), "files"),
    (re.compile(r"(?<![\w.>:])(std::)?(fopen|freopen|fclose|fread|fwrite|fflush|fseek|ftell|remove|tmpfile)\s*\("),
     "files"),
    (re.compile(r"(?<![\w.>:])(open|pread|pwrite|unlink|fsync|lstat|fstat|mkdir|opendir|readdir|dup2?)\s*\("),
     "files"),
    (re.compile(r"(?<![\w.>])::(read|write|close|rename|stat|open|access)\s*\("), "files"),
    (re.compile(r"\b(std::filesystem|fs)::(?!path\b|filesystem_error\b|perms\b|file_type\b)\w+\s*\("), "files"),
    (re.compile(r"\b(std::filesystem|fs)::(directory_iterator|recursive_directory_iterator)\b"), "files"),
    (re.compile(r"(?<![\w.>:])(std::)?(getenv|setenv|unsetenv|putenv|secure_getenv)\s*\("), "the environment"),
    (re.compile(r"\bstd::random_device\b"), "a random device"),
    (re.compile(r"(?<![\w.>:])(std::)?(rand|srand|random|getrandom|arc4random)\s*\("), "a random device"),
    (re.compile(r"(?<![\w.>:])(std::)?(time|clock|localtime|localtime_r|gmtime|gmtime_r|mktime|strftime|"
                r"clock_gettime|gettimeofday)\s*\("), "the clock"),
    (re.compile(r"\bstd::chrono::(system_clock|steady_clock|high_resolution_clock)\b|\bstd::this_thread\b"),
     "the clock"),
    (re.compile(r"(?<![\w.>:])(std::)?(system|popen|exit|_Exit|quick_exit|abort)\s*\("), "the process"),
]


def read_layers(root):
    """{name: (folders, uses, variants)} in declaration order, and the mains' folders, from
    cmake/layers.cmake."""
    layers, mains = {}, []
    with open(os.path.join(root, "cmake", "layers.cmake"), encoding="utf-8") as text:
        for line in text:
            m = LAYER_LINE.match(line.strip())
            if m:
                layers[m.group(1)] = (m.group(2).split(), (m.group(4) or "").split(), (m.group(3) or "").split())
            m = MAIN_DIRS_LINE.match(line.strip())
            if m:
                mains = m.group(1).split()
    return layers, mains


class Layers:
    MAINS = "mains"

    def __init__(self, layers, mains):
        self.layers = layers
        self.folders = [(folder, name) for name, (folders, _, _) in layers.items() for folder in folders]
        self.variant_folders = [f"{folder}/{variant}" for folders, _, variants in layers.values()
                                for folder in folders for variant in variants]
        self.folders += [(folder, self.MAINS) for folder in mains]
        self.reach = {}
        for name in layers:
            seen, todo = {name}, list(layers[name][1])
            while todo:
                used = todo.pop()
                if used in seen:
                    continue
                if used not in layers:
                    raise SystemExit(f"cmake/layers.cmake: {name} uses {used}, which is no layer")
                seen.add(used)
                todo.extend(layers[used][1])
            self.reach[name] = seen

    def of(self, path):
        """The layer of a path relative to the root, by the deepest folder that names one; else None."""
        best, best_len = None, -1
        for folder, name in self.folders:
            if (path == folder or path.startswith(folder + "/")) and len(folder) > best_len:
                best, best_len = name, len(folder)
        return best

    def in_variant(self, path):
        return any(path.startswith(folder + "/") for folder in self.variant_folders)

    def may_use(self, source, target):
        return source == self.MAINS or (target != self.MAINS and target in self.reach[source])

    def above_platform(self, name):
        return name != self.MAINS and not any(f.startswith("platform/") for f in self.layers[name][0])


def source_files(root):
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not (rel_folder == "." and d.startswith("build")))
        for f in sorted(files):
            if f.endswith(SOURCE_ENDINGS):
                yield os.path.normpath(os.path.join(rel_folder, f)).replace(os.sep, "/")


def code_lines(text):
    """The lines of a C++ source with comments and the insides of string and character literals
    blanked, so that a word in a comment or a message is never taken for a call."""
    out, i, n = [], 0, len(text)
    state = None  # None, "line", "block", '"', "'"
    buf = []
    while i < n:
        c = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if state is None:
            if c == "/" and nxt == "/":
                state = "line"
                i += 2
                continue
            if c == "/" and nxt == "*":
                state = "block"
                i += 2
                continue
            if c == 'R' and nxt == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                end_delim = text.find("(", i + 2)
                if end_delim != -1:
                    closing = ")" + text[i + 2:end_delim] + '"'
                    end = text.find(closing, end_delim)
                    end = n if end == -1 else end + len(closing)
                    buf.append('""')
                    buf.append("\n" * text.count("\n", i, end))
                    i = end
                    continue
            if c in "\"'":
                state = c
                buf.append(c)
            else:
                buf.append(c)
        elif state == "line":
            if c == "\n":
                state = None
                buf.append(c)
        elif state == "block":
            if c == "*" and nxt == "/":
                state = None
                i += 2
                continue
            if c == "\n":
                buf.append(c)
        else:
            if c == "\\":
                i += 2
                continue
            if c == state:
                state = None
                buf.append(c)
            elif c == "\n":  # an unclosed literal ends with its line
                state = None
                buf.append(c)
        i += 1
    return "".join(buf).split("\n")


def include_problems(root, layers):
    found, checked = [], 0
    for path in source_files(root):
        source = layers.of(path)
        if source is None:
            found.append(f"{path}: in no layer (give its folder one in cmake/layers.cmake)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        guarded = layers.above_platform(source)
        shared = source != layers.MAINS and not layers.in_variant(path)
        for number, line in enumerate(text.split("\n"), 1):
            if shared and VARIANT_TEST.match(line):
                found.append(f"{path}:{number}: chooses the build's variant inside a shared file: "
                             "put each variant in its own folder (VARIANTS in cmake/layers.cmake)")
            m = INCLUDE.match(line)
            if not m:
                continue
            checked += 1
            included = m.group(2)
            if m.group(1) == "<":
                if guarded and SYSTEM_HEADERS.match(included):
                    found.append(f"{path}:{number}: includes <{included}>, a system header above the platform")
                continue
            target = layers.of(included)
            if target is None:
                found.append(f"{path}:{number}: includes {included}, which is in no layer")
            elif not layers.may_use(source, target):
                found.append(f"{path}:{number}: includes {included} ({source} may not use {target})")
        if guarded:
            for number, line in enumerate(code_lines(text), 1):
                if INCLUDE.match(line):
                    continue
                for pattern, what in SYSTEM_CALLS:
                    m = pattern.search(line)
                    if m:
                        found.append(f"{path}:{number}: calls {what} directly ({m.group(0).strip()}): go through platform/")
                        break
    return found, checked


def archive_symbols(archive, nm="nm"):
    """(defined, undefined) external symbols of an archive, mangled."""
    result = subprocess.run([nm, "-P", "-g", archive], capture_output=True, text=True, check=True)
    defined, undefined = set(), set()
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind not in ("w", "v"):  # a weak reference is no definition
            defined.add(name)
    return defined, undefined - defined


def demangled(symbol):
    try:
        return subprocess.run(["c++filt", symbol], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return symbol


def link_problems(build, layers, nm="nm"):
    archives = {}
    for name in layers.layers:
        path = os.path.join(build, f"libzv_{name}.a")
        if os.path.exists(path):
            archives[name] = archive_symbols(path, nm)
    if not archives:
        return [f"{build}: no layer archive (libzv_<layer>.a) found: build first"], 0
    owner = {}
    for name, (defined, _) in archives.items():
        for symbol in defined:
            owner.setdefault(symbol, []).append(name)
    found = []
    for name, (_, undefined) in archives.items():
        for symbol in sorted(undefined):
            owners = owner.get(symbol, [])
            if owners and not any(layers.may_use(name, o) for o in owners):
                found.append(f"libzv_{name}.a takes {demangled(symbol)} from {', '.join(sorted(owners))}"
                             f" ({name} may not use {owners[0]})")
    return found, len(archives)


def main(argv):
    parser = argparse.ArgumentParser(description="Checks that the code keeps to its layers.")
    parser.add_argument("--build", help="a build folder whose layer archives are checked too")
    parser.add_argument("--nm", default="nm", help="the nm that reads the archives (the page's: llvm-nm)")
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args(argv[1:])
    root = os.path.abspath(args.root)
    layers = Layers(*read_layers(root))
    found, checked = include_problems(root, layers)
    archives = 0
    if args.build:
        link_found, archives = link_problems(os.path.abspath(args.build), layers, args.nm)
        found += link_found
    for p in found:
        print(p)
    if found:
        print(f"check_layers: {len(found)} found ({checked} includes read)", file=sys.stderr)
        return 1
    linked = f", {archives} layer archives link downward" if args.build else ""
    print(f"check_layers: {checked} includes run downward, no system call above the platform{linked}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
