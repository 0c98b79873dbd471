#!/usr/bin/env python3
"""Checks a directory against the Psych-DS rules (the errors of its rules_and_conventions page) and
the conventions a dataset made here can be held to (schema.org typing of its metadata objects).
The official validators (the Deno one, CRAN's psychds) cannot be installed on the build machine;
this is written from the documented text alone, one function per rule.

    psychds_check.py DIR               prints each broken rule, exit 1 when any
    psychds_check.py --self-test DIR   DIR must pass, and a copy with each rule broken must fail
                                       that rule (exit 1 when one does not)
"""
import csv
import io
import json
import os
import re
import shutil
import sys
import tempfile

SCHEMA = ("https://schema.org", "http://schema.org")
KEY = re.compile(r"[a-z]+")
VALUE = re.compile(r"[a-zA-Z0-9]+")
# The properties schema.org gives the types the dataset's objects use (Thing's, and each type's own).
THING = {"@type", "type", "@id", "name", "description", "additionalType", "alternateName", "identifier", "url",
         "sameAs", "image", "disambiguatingDescription", "mainEntityOfPage", "potentialAction", "subjectOf"}
PROPERTIES = {
    "PropertyValue": THING | {"unitText", "unitCode", "value", "valueReference", "minValue", "maxValue",
                              "measurementTechnique", "propertyID", "measurementMethod"},
    "DefinedTerm": THING | {"termCode", "inDefinedTermSet"},
    "SoftwareApplication": THING | {"softwareVersion", "applicationCategory", "operatingSystem", "downloadUrl"},
    "MediaObject": THING | {"contentUrl", "encodingFormat", "sha256", "contentSize", "uploadDate"},
}


class Dataset:
    def __init__(self, root):
        self.root = root
        self.description = None
        self.data_files = []  # paths relative to root, every file under data/
        data = os.path.join(root, "data")
        if os.path.isdir(data):
            for here, _, names in os.walk(data):
                for n in names:
                    self.data_files.append(os.path.relpath(os.path.join(here, n), root))
        self.data_files.sort()

    def metadata(self):
        """The parsed dataset_description.json, or None."""
        path = os.path.join(self.root, "dataset_description.json")
        try:
            with open(path, "rb") as f:
                return json.loads(f.read().decode("utf-8"))
        except (OSError, ValueError):
            return None

    def tables(self):
        """(file, header, rows) of every data file that reads as UTF-8 CSV."""
        for rel in self.data_files:
            if not rel.endswith(".csv"):
                continue
            try:
                with open(os.path.join(self.root, rel), "rb") as f:
                    text = f.read().decode("utf-8")
                rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
            except (UnicodeDecodeError, csv.Error):
                continue
            if rows:
                yield rel, rows[0], rows[1:]


# ---- the rules: each returns the problems it finds ----------------------------------------------

def metadata_file(d):
    if not os.path.isfile(os.path.join(d.root, "dataset_description.json")):
        return ["no dataset_description.json in the root directory"]
    return []


def valid_json(d):
    if os.path.isfile(os.path.join(d.root, "dataset_description.json")) and d.metadata() is None:
        return ["dataset_description.json is not valid JSON (UTF-8)"]
    return []


def json_ld(d):
    m = d.metadata()
    if m is None:
        return []
    if not isinstance(m, dict):
        return ["dataset_description.json is not a JSON-LD node object"]
    keywords = {"@context", "@type", "@id", "@graph", "@value", "@language", "@list", "@set", "@reverse",
                "@index", "@base", "@vocab", "@included", "@nest", "@none", "@json", "@direction", "@version"}
    bad = [k for k in walk_keys(m) if k.startswith("@") and k not in keywords]
    ctx = m.get("@context")
    if ctx is not None and not isinstance(ctx, (str, dict, list)):
        bad.append("@context")
    return ["not valid JSON-LD: " + ", ".join(sorted(set(bad)))] if bad else []


def walk_keys(node):
    if isinstance(node, dict):
        for k, v in node.items():
            yield k
            yield from walk_keys(v)
    elif isinstance(node, list):
        for v in node:
            yield from walk_keys(v)


def field(m, name):
    """A required field, by its name under the schema.org context or with the namespace prepended."""
    ctx = m.get("@context")
    in_context = isinstance(ctx, str) and ctx.rstrip("/") in SCHEMA
    if in_context and name in m:
        return True, m[name]
    for ns in SCHEMA:
        for full in (ns + "/" + name,):
            if full in m:
                return True, m[full]
    return False, None


def required_fields(d):
    m = d.metadata()
    if not isinstance(m, dict):
        return []
    return ["required field %s missing" % n for n in ("name", "description", "variableMeasured")
            if n not in m and not any(ns + "/" + n in m for ns in SCHEMA)]


def schema_namespace(d):
    m = d.metadata()
    if not isinstance(m, dict):
        return []
    return ["field %s is not in the schema.org namespace" % n for n in ("name", "description", "variableMeasured")
            if (n in m or any(ns + "/" + n in m for ns in SCHEMA)) and not field(m, n)[0]]


def dataset_type(d):
    m = d.metadata()
    if not isinstance(m, dict):
        return []
    t = m.get("@type", m.get("type"))
    if t not in ("Dataset", "https://schema.org/Dataset"):
        return ["@type is %r, not Dataset" % (t,)]
    return []


def variables_measured(d):
    m = d.metadata()
    if not isinstance(m, dict):
        return []
    ok, v = field(m, "variableMeasured")
    if not ok:
        return []
    if not isinstance(v, list):
        return ["variableMeasured is not an array"]
    names, problems = set(), []
    for item in v:
        if isinstance(item, str):
            names.add(item)
        elif isinstance(item, dict) and item.get("@type", item.get("type")) in ("PropertyValue", "https://schema.org/PropertyValue"):
            if isinstance(item.get("name"), str):
                names.add(item["name"])
            else:
                problems.append("a PropertyValue without its name")
        else:
            problems.append("an item of variableMeasured that is neither a name nor a PropertyValue: %r" % (item,))
    for rel, header, _ in d.tables():
        missing = [h for h in header if h not in names]
        if missing:
            problems.append("%s: columns not in variableMeasured: %s" % (rel, ", ".join(missing[:5])))
    return problems


def data_directory(d):
    return [] if os.path.isdir(os.path.join(d.root, "data")) else ["no data subdirectory in the root directory"]


def some_data_file(d):
    if not os.path.isdir(os.path.join(d.root, "data")):
        return []
    good = [rel for rel in d.data_files if rel.endswith("_data.csv")]
    return [] if good else ["no data file under data/"]


def csv_extension(d):
    return ["%s: a data file without the .csv extension" % rel for rel in d.data_files
            if "_data" in os.path.basename(rel) and not rel.endswith(".csv")]


def utf8(d):
    out = []
    for rel in d.data_files:
        if rel.endswith(".csv"):
            try:
                with open(os.path.join(d.root, rel), "rb") as f:
                    f.read().decode("utf-8")
            except UnicodeDecodeError:
                out.append("%s: not UTF-8" % rel)
    return out


def valid_csv(d):
    out = []
    for rel in d.data_files:
        if not rel.endswith(".csv"):
            continue
        try:
            with open(os.path.join(d.root, rel), "rb") as f:
                text = f.read().decode("utf-8")
        except UnicodeDecodeError:
            continue
        try:
            list(csv.reader(io.StringIO(text, newline=""), strict=True))
        except csv.Error as e:
            out.append("%s: not valid CSV (%s)" % (rel, e))
    return out


def header_row(d):
    out = []
    for rel, header, _ in d.tables():
        if not header or any(h == "" for h in header) or len(set(header)) != len(header):
            out.append("%s: its first row is no header (empty or repeated names)" % rel)
    for rel in d.data_files:
        if rel.endswith(".csv") and os.path.getsize(os.path.join(d.root, rel)) == 0:
            out.append("%s: empty, no header" % rel)
    return out


def equal_cells(d):
    out = []
    for rel, header, rows in d.tables():
        for i, r in enumerate(rows, 2):
            if len(r) != len(header):
                out.append("%s: row %d has %d cells, the header %d" % (rel, i, len(r), len(header)))
                break
    return out


def data_suffix(d):
    return ["%s: its name does not end in _data" % rel for rel in d.data_files
            if rel.endswith(".csv") and not os.path.basename(rel)[:-4].endswith("_data")]


def keyword_names(d):
    out = []
    for rel in d.data_files:
        base = os.path.basename(rel)
        if not base.endswith("_data.csv"):
            continue
        pairs = base[: -len("_data.csv")].split("_")
        for p in pairs:
            key, sep, value = p.partition("-")
            if not sep or not KEY.fullmatch(key) or not VALUE.fullmatch(value):
                out.append("%s: %r is not a key-value keyword (key a-z, value a-zA-Z0-9)" % (rel, p))
                break
    return out


def unique_row_id(d):
    out = []
    for rel, header, rows in d.tables():
        if "row_id" in header:
            i = header.index("row_id")
            ids = [r[i] for r in rows if i < len(r)]
            if len(ids) != len(set(ids)):
                out.append("%s: row_id values are not unique" % rel)
    return out


def schema_typing(d):
    """Convention: each typed object holds only properties schema.org gives its type."""
    m = d.metadata()
    if not isinstance(m, dict):
        return []
    out = []

    def visit(node):
        if isinstance(node, dict):
            t = node.get("@type", node.get("type"))
            if t in PROPERTIES:
                extra = sorted(k for k in node if k not in PROPERTIES[t])
                if extra:
                    out.append("a %s with properties schema.org does not give it: %s" % (t, ", ".join(extra)))
            for v in node.values():
                visit(v)
        elif isinstance(node, list):
            for v in node:
                visit(v)

    for k, v in m.items():
        visit(v)
    return out


RULES = [
    ("metadata-file", metadata_file),
    ("json", valid_json),
    ("json-ld", json_ld),
    ("required-fields", required_fields),
    ("schema-namespace", schema_namespace),
    ("dataset-type", dataset_type),
    ("variable-measured", variables_measured),
    ("data-directory", data_directory),
    ("data-file", some_data_file),
    ("csv-extension", csv_extension),
    ("utf-8", utf8),
    ("csv", valid_csv),
    ("header", header_row),
    ("cell-count", equal_cells),
    ("data-suffix", data_suffix),
    ("keywords", keyword_names),
    ("row-id", unique_row_id),
    ("schema-typing", schema_typing),
]


def check(root):
    d = Dataset(root)
    return [(rule, p) for rule, f in RULES for p in f(d)]


# ---- each rule broken in a copy -------------------------------------------------------------------

def first_data(root):
    d = Dataset(root)
    return os.path.join(root, [r for r in d.data_files if r.endswith("_data.csv")][0])


def edit_json(change):
    def breaker(root):
        path = os.path.join(root, "dataset_description.json")
        with open(path, encoding="utf-8") as f:
            m = json.load(f)
        change(m)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(m, f)
    return breaker


def edit_data(change):
    def breaker(root):
        path = first_data(root)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(change(data))
    return breaker


def rename_data(change):
    def breaker(root):
        path = first_data(root)
        os.rename(path, os.path.join(os.path.dirname(path), change(os.path.basename(path))))
    return breaker


def second_row_id_as_first(data):
    lines = data.split(b"\r\n")
    first = lines[1].split(b",", 1)[0]
    rest = lines[2].split(b",", 1)[1]
    lines[2] = first + b"," + rest
    return b"\r\n".join(lines)


BREAKS = [
    ("metadata-file", lambda r: os.remove(os.path.join(r, "dataset_description.json"))),
    ("json", lambda r: open(os.path.join(r, "dataset_description.json"), "a").write("}")),
    ("json-ld", edit_json(lambda m: m.update({"@ctx": "https://schema.org/"}))),
    ("required-fields", edit_json(lambda m: m.pop("description"))),
    ("schema-namespace", edit_json(lambda m: m.update({"@context": "https://example.org/"}))),
    ("dataset-type", edit_json(lambda m: m.update({"@type": "CreativeWork"}))),
    ("variable-measured", edit_json(lambda m: m["variableMeasured"].pop())),
    ("variable-measured", edit_json(lambda m: m["variableMeasured"].append({"@type": "Thing", "name": "x"}))),
    ("data-directory", lambda r: shutil.move(os.path.join(r, "data"), os.path.join(r, "dataset"))),
    ("data-file", lambda r: [os.remove(os.path.join(r, p)) for p in Dataset(r).data_files]),
    ("csv-extension", rename_data(lambda n: n[:-4] + ".tsv")),
    ("utf-8", edit_data(lambda b: b.replace(b"\r\n", b"\r\n\xff", 1))),
    ("csv", edit_data(lambda b: b.replace(b"\r\n", b"\r\n\"a\"b,", 1))),
    ("header", edit_data(lambda b: b"," + b[b.index(b",") + 1:])),
    ("cell-count", edit_data(lambda b: b.replace(b"\r\n", b",1\r\n", 2).replace(b",1\r\n", b"\r\n", 1))),
    ("data-suffix", rename_data(lambda n: n.replace("_data.csv", "_daten.csv"))),
    ("keywords", rename_data(lambda n: n.replace("study-", "Study-", 1))),
    ("keywords", rename_data(lambda n: "subject-P-01_" + n)),
    ("keywords", rename_data(lambda n: "subject_" + n)),
    ("row-id", edit_data(second_row_id_as_first)),
    ("schema-typing", edit_json(lambda m: m["variableMeasured"][0].update({"allowedValues": ["a"]}))),
]


def self_test(root):
    failures = 0
    problems = check(root)
    for rule, p in problems:
        print("the dataset itself: %s: %s" % (rule, p))
        failures += 1
    for rule, breaker in BREAKS:
        work = tempfile.mkdtemp(prefix="psychds-broken-")
        try:
            copy = os.path.join(work, "d")
            shutil.copytree(root, copy)
            breaker(copy)
            found = check(copy)
            if rule not in {r for r, _ in found}:
                print("broken %s: not found (found: %s)" % (rule, found[:3]))
                failures += 1
            else:
                print("broken %s: found: %s" % (rule, next(p for r, p in found if r == rule)))
        finally:
            shutil.rmtree(work)
    covered = {r for r, _ in BREAKS}
    for rule, _ in RULES:
        if rule not in covered:
            print("rule %s: no broken copy tries it" % rule)
            failures += 1
    print("%d data files, %d rules, %d broken copies, %d failures" % (len(Dataset(root).data_files), len(RULES),
                                                                      len(BREAKS), failures))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        return self_test(sys.argv[2])
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(sys.argv[1])
    for rule, p in problems:
        print("%s: %s" % (rule, p))
    if not problems:
        print("%s: follows the Psych-DS rules (%d data files)" % (sys.argv[1], len(Dataset(sys.argv[1]).data_files)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
