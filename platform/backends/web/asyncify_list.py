#!/usr/bin/env python3
"""Names the functions Asyncify must rewrite: those that can be on the stack when the page's
program waits (an EM_ASYNC_JS import). Reads the program linked once without Asyncify and with
function names, follows its calls back from the waits and writes one name a line, the form
-sASYNCIFY_ONLY=@FILE reads. Rewriting only these keeps the wasm small.

  asyncify_list.py PROGRAM.wasm OUT.txt SOURCE...

Calls are followed as the wasm makes them: direct calls; the exception wrappers (invoke_*), whose
first argument names the callee when it is a constant; and, from the game's own code and
std::function's, indirect calls (virtual ones, a function pointer) to any waiting function of
the same signature in the table. The C++ library never calls back into the game's waits except
through std::function, so its own indirect calls are not followed."""
import re
import subprocess
import sys
from collections import defaultdict

PARAM_RESULT = re.compile(r'\(param ([^)]*)\)|\(result ([^)]*)\)')
ASYNC_JS = re.compile(r'EM_ASYNC_JS\(\s*[\w:* ]+?,\s*(\w+)\s*,')
OURS = ('zv::', '(anonymous namespace)::', 'main')
FUNCTION = 'std::__2::__function::'


def ours(name):
    """Whether the function's indirect calls may reach a wait: the game's own, and std::function's
    call. std::function's destructor, assignment and copy call through the table too, but only
    to destroy or clone the callable, never to run it."""
    return name.startswith(OURS) or (name.startswith(FUNCTION) and '::operator()(' in name)


def signature(text):
    params, results = [], []
    for p, r in PARAM_RESULT.findall(text):
        params += [x for x in p.split() if not x.startswith('$')]
        results += r.split()
    return tuple(params), tuple(results)


def readable(name):
    return re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), name[1:])


class Func:
    def __init__(self, sig):
        self.sig = sig
        self.calls = set()       # direct callees
        self.through = set()     # table indices called through invoke_*
        self.indirect = set()    # signatures called through the table
        self.ours = False


def read_module(wat):
    types, funcs, table = {}, {}, []
    current, invoke_sig = None, None
    for line in wat.splitlines():
        if invoke_sig is not None:
            m = re.match(r'\s*\(i32\.const (\d+)\)', line)
            if m:
                funcs[current].through.add(int(m.group(1)))
            else:
                funcs[current].indirect.add(invoke_sig)
            invoke_sig = None
        if line.startswith(' (type '):
            m = re.match(r' \(type (\$\S+) \(func(.*)\)\)$', line)
            types[m.group(1)] = signature(m.group(2))
        elif line.startswith(' (import'):
            m = re.search(r'\(func (\$\S+)(.*)\)\)$', line)
            if m:
                funcs[m.group(1)] = Func(signature(m.group(2)))
        elif line.startswith(' (func '):
            m = re.match(r' \(func (\$\S+)(.*)$', line)
            current = m.group(1)
            t = re.search(r'\(type (\$\S+)\)', m.group(2))
            funcs[current] = Func(types[t.group(1)] if t else signature(m.group(2)))
            funcs[current].ours = ours(readable(current))
        elif line.startswith(' (elem'):
            table += re.findall(r'(\$\S+)', line.split(')', 1)[1])
        elif current:
            for callee in re.findall(r'\(call (\$\S+)', line):
                if callee.startswith('$invoke_') and callee in funcs:
                    params, results = funcs[callee].sig
                    invoke_sig = (params[1:], results)
                else:
                    funcs[current].calls.add(callee)
            for t in re.findall(r'\(call_indirect (?:\$\S+ )?\(type (\$\S+)\)', line):
                funcs[current].indirect.add(types[t])
    # The table's segment starts at 1 (0 is the null function pointer).
    return funcs, {i + 1: f for i, f in enumerate(table)}


def waiting(funcs, table, roots):
    found = set(roots)
    changed = True
    while changed:
        changed = False
        sigs = {funcs[f].sig for f in table.values() if f in found and funcs[f].ours}
        for name, f in funcs.items():
            if name in found:
                continue
            if (f.calls & found or any(table.get(i) in found for i in f.through)
                    or (f.ours and f.indirect & sigs)):
                found.add(name)
                changed = True
    return found - set(roots)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    wasm, out, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    roots = set()
    for path in sources:
        with open(path, encoding='utf-8') as f:
            roots |= {'$' + n for n in ASYNC_JS.findall(f.read())}
    wat = subprocess.run(['wasm-dis', wasm], check=True, capture_output=True, text=True).stdout
    funcs, table = read_module(wat)
    missing = [readable(r) for r in roots if r not in funcs]
    if not roots or len(missing) == len(roots):
        sys.exit(f'asyncify_list.py: none of the waits ({", ".join(sorted(missing)) or "none found"}) is in {wasm}')
    names = sorted(readable(n) for n in waiting(funcs, table, roots) if not n.startswith('$invoke_'))
    with open(out, 'w', encoding='utf-8') as f:
        f.write(''.join(n + '\n' for n in names))


if __name__ == '__main__':
    main()
