#!/usr/bin/env python3
"""Packs a built study folder as a JATOS study archive (.jzip) that JATOS imports.

  make_jzip.py STUDY_DIR OUT.jzip [--title TITLE] [--dir-name NAME]

The archive holds the study's assets under one folder (the study's dirName) and beside it a
.jas file, the study's properties as JSON: version, and under data the study's uuid, title,
dirName, one component (the study's index.html as htmlFilePath) and one batch open to every
kind of worker. The uuids are made from the title, so a rebuilt archive replaces the study it
came from when imported again instead of adding a second one. Every text field is a string, as
JATOS's schema types it (empty, or "{}" for the JSON input data), never null. The component is
reloadable: a participant who reloads the page goes on where the study left off (the plugin keeps
its place in the study session data) instead of the study failing.
"""

import argparse
import json
import os
import sys
import uuid
import zipfile

JAS_VERSION = "3"
# JATOS's JSON input data: a JSON text; the demo takes none.
NO_JSON_INPUT = "{}"
COMPONENT_HTML = "index.html"
WORKER_TYPES = ["Jatos", "PersonalSingle", "PersonalMultiple", "GeneralSingle", "GeneralMultiple"]
# Fixed for the archive's own ids, so that they follow from the title alone.
NAMESPACE = uuid.UUID("6f1c1e52-3a43-4f0e-9a8e-2c6b1d5e7a90")


def stable_uuid(*parts):
    return str(uuid.uuid5(NAMESPACE, "/".join(parts)))


def study_properties(title, dir_name):
    return {
        "version": JAS_VERSION,
        "data": {
            "uuid": stable_uuid(title),
            "title": title,
            "description": "The attention test: a practice board and two test boards, as a jsPsych timeline.",
            "groupStudy": False,
            "linearStudy": False,
            "allowPreview": False,
            "dirName": dir_name,
            "comments": "",
            "jsonData": NO_JSON_INPUT,
            "endRedirectUrl": "",
            "studyEntryMsg": "",
            "componentList": [{
                "uuid": stable_uuid(title, "component", COMPONENT_HTML),
                "title": title,
                "htmlFilePath": COMPONENT_HTML,
                "reloadable": True,
                "active": True,
                "comments": "",
                "jsonData": NO_JSON_INPUT,
            }],
            "batchList": [{
                "uuid": stable_uuid(title, "batch", "Default"),
                "title": "Default",
                "active": True,
                "maxActiveMembers": None,
                "maxTotalMembers": None,
                "maxTotalWorkers": None,
                "allowedWorkerTypes": WORKER_TYPES,
                "comments": "",
                "jsonData": NO_JSON_INPUT,
            }],
        },
    }


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("study_dir")
    p.add_argument("out")
    p.add_argument("--title", default="Zorvandeliskas demo")
    p.add_argument("--dir-name", default="zorvandeliskas_demo")
    a = p.parse_args(argv)
    if not os.path.isfile(os.path.join(a.study_dir, COMPONENT_HTML)):
        print(f"make_jzip.py: {a.study_dir} has no {COMPONENT_HTML}", file=sys.stderr)
        return 1
    if not a.dir_name or "/" in a.dir_name or a.dir_name in (".", ".."):
        print(f"make_jzip.py: {a.dir_name!r} is no folder name", file=sys.stderr)
        return 2
    with zipfile.ZipFile(a.out, "w", zipfile.ZIP_DEFLATED) as z:
        for folder, dirs, files in os.walk(a.study_dir):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                inside = os.path.relpath(path, a.study_dir).replace(os.sep, "/")
                z.write(path, f"{a.dir_name}/{inside}")
        jas = json.dumps(study_properties(a.title, a.dir_name), indent=2) + "\n"
        z.writestr(f"{a.dir_name}.jas", jas)
    print(a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
