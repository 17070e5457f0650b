#!/usr/bin/env python3
"""Refuses an include that the link graph does not allow.

Every library exports the whole src/ folder as its include root, so the compiler
would accept any "folder/Header.h". This check reads CMake's file API reply of a
configured build folder: which target lists which header, and which targets each
target links, directly or through others. A source file may include a header of its
own target or of a target it links; anything else is reported with the file and line.

Usage: check_includes.py BUILD_DIR  (the build folder must have been configured with
the query file .cmake/api/v1/query/codemodel-v2 in place; lt_build makes it).
"""
import json
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def load_targets(build):
    reply = build / ".cmake" / "api" / "v1" / "reply"
    index = max(reply.glob("index-*.json"))
    codemodel = json.loads(index.read_text())["reply"]["codemodel-v2"]["jsonFile"]
    model = json.loads((reply / codemodel).read_text())
    source_root = pathlib.Path(model["paths"]["source"])
    targets = {}
    for ref in model["configurations"][0]["targets"]:
        target = json.loads((reply / ref["jsonFile"]).read_text())
        sources = [
            (source_root / s["path"]).resolve()
            for s in target.get("sources", [])
            if not s.get("isGenerated")
        ]
        deps = [d["id"] for d in target.get("dependencies", [])]
        targets[target["id"]] = {
            "name": target["name"],
            "sources": sources,
            "deps": deps,
            # The file API lists no links of a header-only library; its own headers
            # are left unchecked, the libraries that link it are not.
            "checked": target["type"] != "INTERFACE_LIBRARY",
        }
    return source_root.resolve(), targets


def closure(targets, start):
    seen, todo = set(), [start]
    while todo:
        tid = todo.pop()
        if tid in seen or tid not in targets:
            continue
        seen.add(tid)
        todo.extend(targets[tid]["deps"])
    return seen


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    root, targets = load_targets(build)
    src = root / "src"
    owner = {}
    for tid, t in targets.items():
        for path in t["sources"]:
            if path.suffix == ".h" and src in path.parents:
                owner.setdefault(path, tid)
    problems = []
    for tid, t in targets.items():
        if not t["checked"]:
            continue
        allowed = closure(targets, tid)
        for path in t["sources"]:
            if path.suffix not in (".cpp", ".h") or not path.exists():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = (src / match.group(1)).resolve()
                if header in owner and owner[header] not in allowed:
                    problems.append(
                        f"{path.relative_to(root)}:{number}: {t['name']} includes "
                        f"{match.group(1)} of {targets[owner[header]]['name']}, which it does not link"
                    )
    for problem in sorted(set(problems)):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
