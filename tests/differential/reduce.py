#!/usr/bin/env python3
"""Shrinks a tree that run.py kept to a small one that still shows the fault.

    reduce.py VESK TREE_DIR [--into DIR]

Copies the tree (DIR defaults to TREE_DIR-min) and then, for as long as vesk
and gcc still differ on it in the same way (the same verdict of run.py: the
header sets differ, or vesk fails or prints a message) and gcc still reads it
without an error: drops the sources that agree, drops runs of lines from every
file, drops -D options, and deletes the files that neither tool lists.

Files are emptied rather than deleted while lines are dropped, and a file is
deleted only when neither tool lists it: that keeps every name lookup of the
tree as it was, so the constraints of gen_tree.py still hold and what is left
is a fault of vesk, not of the reduction. Prints the reduced tree at the end.
"""

import argparse
import json
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import run  # noqa: E402


class Reducer:
    def __init__(self, vesk, top, work, depmode=None):
        self.vesk, self.top, self.work, self.depmode = vesk, top, work, depmode
        with open(os.path.join(top, "tree.json")) as f:
            self.info = json.load(f)
        self.project = os.path.join(top, self.info["project"])
        with open(os.path.join(self.project, "Makefile")) as f:
            self.makefile = f.read()
        self.tests = 0
        self.verdict = None
        self.verdict = self.outcome()[0]

    def save_info(self):
        with open(os.path.join(self.top, "tree.json"), "w") as f:
            json.dump(self.info, f, indent=1)
            f.write("\n")
        cflags = " ".join(["-O"] + [spelling for spelling, _ in
                                    self.info["dir_options"] + self.info["options"]])
        text = re.sub(r"^CFLAGS = .*$", lambda _: "CFLAGS = " + cflags, self.makefile,
                      flags=re.M)
        with open(os.path.join(self.project, "Makefile"), "w") as f:
            f.write(text)
        for name in ("Makefile.bak",):
            path = os.path.join(self.project, name)
            if os.path.exists(path):
                os.remove(path)

    def outcome(self):
        self.save_info()
        self.tests += 1
        return run.compare_tree(self.vesk, self.top, self.info, self.work, self.depmode)

    def still_fails(self):
        return self.outcome()[0] == self.verdict

    def files(self):
        out = []
        for directory, _, names in os.walk(self.top):
            for name in names:
                path = os.path.join(directory, name)
                rel = os.path.relpath(path, self.top)
                if name.endswith((".c", ".h")):
                    out.append(rel)
        return sorted(out)

    def drop_sources(self):
        for source in list(self.info["sources"]):
            if len(self.info["sources"]) == 1:
                return
            path = os.path.join(self.project, source)
            with open(path, "rb") as f:
                kept = f.read()
            os.remove(path)
            self.info["sources"].remove(source)
            if not self.still_fails():
                self.info["sources"].append(source)
                self.info["sources"].sort()
                with open(path, "wb") as f:
                    f.write(kept)

    def drop_lines(self, rel):
        path = os.path.join(self.top, rel)
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        # The first line names the file and keeps its contents unique.
        head, lines = lines[:1], lines[1:]
        changed = False
        chunk = max(1, len(lines) // 2)
        while lines:
            removed_any = False
            start = 0
            while start < len(lines):
                trial = lines[:start] + lines[start + chunk:]
                with open(path, "wb") as f:
                    f.write(b"\n".join(head + trial) + b"\n")
                if self.still_fails():
                    lines = trial
                    removed_any = changed = True
                else:
                    start += chunk
            if removed_any:
                chunk = max(1, min(chunk, len(lines) // 2))
            elif chunk == 1:
                break
            else:
                chunk //= 2
        with open(path, "wb") as f:
            f.write(b"\n".join(head + lines) + b"\n")
        return changed

    def drop_defines(self):
        for option in list(self.info["options"]):
            at = self.info["options"].index(option)
            del self.info["options"][at]
            if not self.still_fails():
                self.info["options"].insert(at, option)
        if self.info.get("command_define"):
            kept, self.info["command_define"] = self.info["command_define"], None
            if not self.still_fails():
                self.info["command_define"] = kept

    def drop_unlisted_files(self):
        expected, _ = run.gcc_headers(self.top, self.info)
        found, _, _ = run.vesk_headers(self.vesk, self.top, self.info, self.work, self.depmode)
        listed = set()
        for headers in list((expected or {}).values()) + list((found or {}).values()):
            listed |= headers
        for rel in self.files():
            in_project = os.path.relpath(os.path.join(self.top, rel), self.project)
            if in_project in self.info["sources"] or in_project.lower() in listed:
                continue
            path = os.path.join(self.top, rel)
            with open(path, "rb") as f:
                kept = f.read()
            os.remove(path)
            if not self.still_fails():
                with open(path, "wb") as f:
                    f.write(kept)

    def reduce(self):
        self.drop_sources()
        changed = True
        while changed:
            changed = False
            for rel in self.files():
                if os.path.exists(os.path.join(self.top, rel)):
                    changed |= self.drop_lines(rel)
        self.drop_defines()
        self.drop_unlisted_files()
        self.outcome()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("vesk")
    parser.add_argument("tree")
    parser.add_argument("--into", help="directory for the reduced tree (default TREE-min)")
    parser.add_argument("--depmode", help="give vesk this DEPMODE instead, as run.py does")
    args = parser.parse_args()
    top = os.path.abspath(args.into or args.tree.rstrip("/") + "-min")
    shutil.rmtree(top, ignore_errors=True)
    shutil.copytree(args.tree, top)
    work = os.path.dirname(top)
    reducer = Reducer(os.path.abspath(args.vesk), top, work, args.depmode)
    if reducer.verdict == "same":
        print("vesk and gcc agree on this tree: nothing to reduce")
        return 1
    reducer.reduce()
    verdict, report = run.compare_tree(reducer.vesk, top, reducer.info, work, args.depmode)
    print("%d runs; the reduced tree is in %s (tree.json: %s)" % (
        reducer.tests, top, json.dumps({k: reducer.info[k] for k in
                                        ("dir_options", "options", "command_define",
                                         "sys_dirs", "sources", "depmode")})))
    for rel in reducer.files():
        print("==> %s <==" % rel)
        with open(os.path.join(top, rel), encoding="latin-1") as f:
            sys.stdout.write(f.read())
    print(report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
