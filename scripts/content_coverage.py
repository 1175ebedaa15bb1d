#!/usr/bin/env python3
"""Lists the named content items of an inventory that the Thai or English
sets lack.

usage: scripts/content_coverage.py INVENTORY_DIR

INVENTORY_DIR holds tab-separated lists per kind (messages, screens,
lookups, dialogs, files, strings), one row per item, as the team's reading
notes keep them. Items left out on purpose are listed, with the reason, in
resources/absent-content.txt ("kind<TAB>id<TAB>reason"); they are not
reported. Prints one line per missing item and a count per kind; exits 1
when something is missing.
"""
import csv
import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LANG = {"THAI": os.path.join(ROOT, "resources", "lang", "THAI"), "ENG": os.path.join(ROOT, "resources", "lang", "ENG")}
UI = {"THAI": os.path.join(ROOT, "resources", "ui", "THAI"), "ENG": os.path.join(ROOT, "lngpack", "ENG")}


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def messages(folder, name):
    numbers = set()
    for line in read(os.path.join(folder, name)).splitlines():
        m = re.match(r"(\d+)[\t ]", line)
        if m:
            numbers.add(int(m.group(1)))
    return numbers


def ui_ids(folder, pattern):
    ids = set()
    for path in glob.glob(os.path.join(folder, "*.txt")):
        for m in re.finditer(pattern, read(path), re.M):
            ids.add(int(m.group(1)))
    return ids


def lookups(folder):
    return {m.group(1).upper() for m in re.finditer(r"^\[([^\]]+)\]", read(os.path.join(folder, "RIVOZUVE.LU")), re.M)}


def files(folder):
    return {n.upper() for n in os.listdir(folder)}


def numbers_of(text, ranges=True):
    """The ids a cell names: "2960, 2961", "45365", and short ranges such as
    "755-760". A range naming a family of ids ("6400-6499") names no item."""
    out = []
    for part in re.split(r"[,/ ]+", text):
        m = re.fullmatch(r"(\d+)-(\d+)", part)
        if m and ranges and int(m.group(2)) - int(m.group(1)) <= 20:
            out.extend(range(int(m.group(1)), int(m.group(2)) + 1))
        elif re.fullmatch(r"\d+", part):
            out.append(int(part))
    return out


def rows(inventory, kind):
    for path in sorted(glob.glob(os.path.join(inventory, "piece-0*-%s.tsv" % kind))):
        with open(path, encoding="utf-8") as f:
            for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
                yield os.path.basename(path).split("-")[1], row


def absent_list():
    path = os.path.join(ROOT, "resources", "absent-content.txt")
    out = set()
    if os.path.exists(path):
        for line in read(path).splitlines():
            if line.strip() and not line.startswith("#"):
                cells = line.split("\t")
                if len(cells) >= 2:
                    out.add((cells[0].strip(), cells[1].strip().upper()))
    return out


def in_code(ident, ignore_case=False):
    flags = "-qiw" if ignore_case else "-qw"
    return subprocess.run(["git", "-C", ROOT, "grep", flags, str(ident), "--", ":!tests"]).returncode == 0


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    inventory = sys.argv[1]
    absent = absent_list()
    have = {}
    for lang in ("THAI", "ENG"):
        have[lang] = {
            "IS": messages(LANG[lang], "IS.TXT"),
            "LIB": messages(LANG[lang], "LIB.TXT"),
            "dialog": ui_ids(UI[lang], r"^dialog (\d+)"),
            "string": ui_ids(UI[lang], r"^(\d+)\t\"") | ui_ids(UI[lang], r"^menu (\d+)"),
            "menuitem": ui_ids(UI[lang], r"^\s*item (\d+) "),
            "lookup": lookups(LANG[lang]),
            "file": files(LANG[lang]),
        }
    missing = []

    def need(kind, ident, present, part):
        if (kind, str(ident).upper()) in absent:
            return
        for lang in ("THAI", "ENG"):
            if not present(lang):
                missing.append((kind, str(ident), lang, part))

    for piece, row in rows(inventory, "messages"):
        if row["file"] not in ("IS", "LIB"):
            continue
        for n in numbers_of(row["number"]):
            if row["number"].strip() == "2000-2999":
                break
            need("message", "%s %d" % (row["file"], n), lambda l, n=n, f=row["file"]: n in have[l][f], row["part"])
    for piece, row in rows(inventory, "dialogs"):
        for n in numbers_of(row["dialog_id"], ranges=False):
            need("dialog", n, lambda l, n=n: n in have[l]["dialog"], row["part"])
    for piece, row in rows(inventory, "lookups"):
        name = row["section"].strip().upper()
        if re.fullmatch(r"[A-Z0-9_]+", name):
            # A select list the code opens by its callback name counts too.
            need("lookup", name, lambda l, s=name: s in have[l]["lookup"] or in_code(s, True), row["part"])
    for piece, row in rows(inventory, "screens"):
        name = row["name"].strip().upper()
        if not re.fullmatch(r"[A-Z0-9_$]+\.(SCN|G)", name):
            continue
        need("screen", name, lambda l, s=name: s in have[l]["file"], row["part"])
    for piece, row in rows(inventory, "files"):
        name = row["file_name"].strip().upper()
        if row["kind"] not in ("report template", "print layout", "help") or not re.fullmatch(r"[A-Z0-9_$]+\.[A-Z0-9]+", name):
            continue
        need("file", name, lambda l, s=name: s in have[l]["file"], row["part"])
    for piece, row in rows(inventory, "strings"):
        use = row["use"].lower()
        for n in numbers_of(row["id"]):
            if use.startswith("string") or use.startswith("menu resource"):
                need("string", n, lambda l, n=n: n in have[l]["string"], row["part"])
            elif use.startswith("command") or use.startswith("menu command") or use.startswith("toolbar command"):
                # A command is there when a menu of the set offers it or the
                # program handles it.
                need("command", n, lambda l, n=n: n in have[l]["menuitem"] or n in have[l]["string"] or in_code(n),
                     row["part"])
    seen = set()
    for kind, ident, lang, part in missing:
        if (kind, ident, lang) in seen:
            continue
        seen.add((kind, ident, lang))
        print("%s\t%s\t%s\t(%s)" % (kind, ident, lang, part))
    counts = {}
    for kind, ident, lang in seen:
        counts[kind] = counts.get(kind, 0) + 1
    print("missing:", ", ".join("%s %d" % kv for kv in sorted(counts.items())) or "none", file=sys.stderr)
    return 1 if seen else 0


if __name__ == "__main__":
    sys.exit(main())
