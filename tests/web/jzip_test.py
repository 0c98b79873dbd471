#!/usr/bin/env python3
"""Builds the demo's JATOS archive, unpacks it and checks it against the documented layout.

  jzip_test.py STUDY_DIR

STUDY_DIR is the built demo study. The archive must hold one .jas beside one assets folder
named by its dirName; the .jas must carry what JATOS requires (version; data with uuid, title,
dirName, componentList; each component's htmlFilePath; a batch; every text field a string, as
JATOS's schema types it), and every file the archive
names must be in it: each component's page, what each page loads, and the game page's program
and data, which its script fetches by name. No JATOS runs here: it is in neither Debian nor npm.
"""

import html.parser
import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_JZIP = os.path.join(HERE, "..", "..", "jspsych", "jatos", "make_jzip.py")
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
# Served by JATOS itself beside every component.
SERVED_BY_JATOS = {"jatos.js"}
# What the game page's script loads by name.
GAME_PAGE_FETCHES = ["index.js", "index.wasm", "index.data", "sw.js", "manifest.webmanifest"]


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.names = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "href") and value and not re.match(r"^([a-z]+:|#|//)", value):
                self.names.append(value.split("?")[0].split("#")[0])


def check(condition, what, problems):
    if not condition:
        problems.append(what)


def main(study_dir):
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        jzip = os.path.join(tmp, "study.jzip")
        subprocess.run([sys.executable, MAKE_JZIP, study_dir, jzip], check=True, stdout=subprocess.DEVNULL)
        again = os.path.join(tmp, "again.jzip")
        subprocess.run([sys.executable, MAKE_JZIP, study_dir, again], check=True, stdout=subprocess.DEVNULL)
        with zipfile.ZipFile(jzip) as z:
            check(z.testzip() is None, "the archive has a damaged member", problems)
            names = z.namelist()
            z.extractall(os.path.join(tmp, "out"))
        out = os.path.join(tmp, "out")

        top = sorted(os.listdir(out))
        jas_files = [n for n in top if n.endswith(".jas")]
        folders = [n for n in top if os.path.isdir(os.path.join(out, n))]
        check(len(jas_files) == 1 and len(folders) == 1 and len(top) == 2,
              f"the archive's top level is one .jas and one folder, not {top}", problems)
        with open(os.path.join(out, jas_files[0]), encoding="utf-8") as f:
            jas = json.load(f)
        check(isinstance(jas.get("version"), str), "version is a string", problems)
        data = jas.get("data", {})
        for field, kind in (("uuid", str), ("title", str), ("dirName", str), ("componentList", list), ("batchList", list)):
            check(isinstance(data.get(field), kind), f"data.{field} is a {kind.__name__}", problems)
        check(bool(UUID.match(data.get("uuid", ""))), "data.uuid is a UUID", problems)
        # The text fields JATOS's schema types as strings: never null; JSON input data is JSON.
        typed = [("data", data, ("description", "comments", "jsonData", "endRedirectUrl", "studyEntryMsg"))]
        typed += [(f"component {c.get('title')}", c, ("comments", "jsonData")) for c in data.get("componentList", [])]
        typed += [(f"batch {b.get('title')}", b, ("comments", "jsonData")) for b in data.get("batchList", [])]
        for where, obj, fields in typed:
            for field in fields:
                check(isinstance(obj.get(field), str), f"{where}: {field} is a string, not {obj.get(field)!r}", problems)
            if isinstance(obj.get("jsonData"), str) and obj["jsonData"]:
                try:
                    json.loads(obj["jsonData"])
                except ValueError:
                    problems.append(f"{where}: jsonData {obj['jsonData']!r} is no JSON")
        check(folders == [data.get("dirName")], f"the assets folder {folders} is the dirName {data.get('dirName')!r}", problems)
        check(jas_files == [data.get("dirName", "") + ".jas"], "the .jas is named after the dirName", problems)
        assets = os.path.join(out, data.get("dirName", ""))

        components = data.get("componentList", [])
        check(len(components) >= 1, "at least one component", problems)
        for c in components:
            check(bool(UUID.match(c.get("uuid", ""))) and isinstance(c.get("title"), str), f"component {c} has uuid and title", problems)
            check(isinstance(c.get("active"), bool) and isinstance(c.get("reloadable"), bool), f"component {c} flags", problems)
            # A reload goes on in the study (the plugin's place is in the study session data).
            check(c.get("reloadable") is True, f"component {c.get('title')} is reloadable", problems)
            check(os.path.isfile(os.path.join(assets, c.get("htmlFilePath", ""))), f"component page {c.get('htmlFilePath')} is there", problems)
        batches = data.get("batchList", [])
        check(len(batches) >= 1, "at least one batch", problems)
        for b in batches:
            check(bool(UUID.match(b.get("uuid", ""))) and b.get("active") is True, f"batch {b.get('title')} is active with a uuid", problems)
            check(isinstance(b.get("allowedWorkerTypes"), list) and "GeneralSingle" in b["allowedWorkerTypes"],
                  "the batch takes participants from a general link", problems)

        # Every page in the archive, and what it names.
        for folder, _, files in os.walk(assets):
            for name in files:
                if not name.endswith(".html"):
                    continue
                page = os.path.join(folder, name)
                links = Links()
                with open(page, encoding="utf-8") as f:
                    links.feed(f.read())
                for link in links.names:
                    if link in SERVED_BY_JATOS:
                        continue
                    target = os.path.normpath(os.path.join(folder, link))
                    check(os.path.exists(target), f"{os.path.relpath(page, assets)} names {link}, which is missing", problems)
        game = os.path.join(assets, "zorvandeliskas")
        for name in GAME_PAGE_FETCHES:
            check(os.path.isfile(os.path.join(game, name)), f"the game page's {name} is there", problems)
        check(not any("CMakeCache.txt" in n or "/cmake/" in n for n in names), "no build tree in the archive", problems)

        # Rebuilt, the archive names the same study, so JATOS replaces it rather than adding one.
        with zipfile.ZipFile(again) as z:
            again_jas = json.loads(z.read(jas_files[0]))
        check(again_jas == jas, "a rebuilt archive has the same description", problems)

    for p in problems:
        print(f"jzip test: FAILED: {p}", file=sys.stderr)
    print(f"jzip test: {len(names)} files, dirName {data.get('dirName')!r}")
    print("0 passed, 1 failed" if problems else "1 passed, 0 failed")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
