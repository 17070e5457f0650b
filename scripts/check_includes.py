#!/usr/bin/env python3
"""Refuses an include that the link graph does not allow, and a link or an include
that points up the layers of src/LAYERS.

Every library exports the whole src/ folder as its include root, so the compiler
would accept any "folder/Header.h". This check reads CMake's file API reply of a
configured build folder: which target lists which header, and which targets each
target links, directly or through others. A source file may include a header of its
own target or of a target it links; anything else is reported with the file and line.

src/LAYERS orders the libraries and programs of src/ in layers, lowest first. A
target of src/ links and includes only targets of its own layer and of lower ones;
an upward link is reported with the CMakeLists.txt line that makes it and the file
that defines the higher target, an upward include with the including file and the
header. A target of src/ without a layer is reported as well. Tests and benchmarks
stand above every layer.

Usage: check_includes.py BUILD_DIR  (the build folder must have been configured with
the query file .cmake/api/v1/query/codemodel-v2 in place; lt_build makes it).
"""
import json
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CHECKED_TYPES = ("STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "EXECUTABLE")


def where(target, backtrace):
    """file:line of a backtrace node of a target's file API reply."""
    if backtrace is None:
        return "?"
    graph = target["backtraceGraph"]
    node = graph["nodes"][backtrace]
    line = node.get("line")
    return graph["files"][node["file"]] + (f":{line}" if line else "")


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
        deps = {d["id"]: where(target, d.get("backtrace")) for d in target.get("dependencies", [])}
        targets[target["id"]] = {
            "name": target["name"],
            "type": target["type"],
            "folder": target.get("paths", {}).get("source", ""),
            "defined": where(target, target.get("backtrace")),
            "sources": sources,
            "deps": deps,
            # The file API lists no links of a header-only library; its own headers
            # are left unchecked, the libraries that link it are not.
            "checked": target["type"] != "INTERFACE_LIBRARY",
        }
    return source_root.resolve(), targets


def load_layers(path):
    """Target name -> (rank, layer name) from src/LAYERS."""
    layers, ranks = {}, {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, sep, names = line.partition(":")
        if not sep or not names.split():
            raise SystemExit(f"{path}:{number}: expected 'layer: target...'")
        rank = ranks.setdefault(name.strip(), len(ranks))
        for target in names.split():
            layers[target] = (rank, name.strip())
    return layers


def closure(targets, start):
    seen, todo = set(), [start]
    while todo:
        tid = todo.pop()
        if tid in seen or tid not in targets:
            continue
        seen.add(tid)
        todo.extend(targets[tid]["deps"])
    return seen


def upward_links(targets, layers):
    """A link to a higher layer, where the target makes it itself: the file API lists
    what a target reaches through its links among its dependencies too."""
    problems = []
    for tid, t in targets.items():
        if t["name"] not in layers:
            continue
        rank, layer = layers[t["name"]]
        through = set()
        for dep in t["deps"]:
            if dep in targets:
                through.update(targets[dep]["deps"])
        for dep, line in t["deps"].items():
            d = targets.get(dep)
            if d is None or dep in through or d["name"] not in layers:
                continue
            dep_rank, dep_layer = layers[d["name"]]
            if dep_rank > rank:
                problems.append(
                    f"{line}: {t['name']} (layer {layer}) links {d['name']} (layer "
                    f"{dep_layer}, {d['defined']}), a higher layer"
                )
    return problems


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    root, targets = load_targets(build)
    src = root / "src"
    layers = load_layers(src / "LAYERS")
    owner = {}
    for tid, t in targets.items():
        for path in t["sources"]:
            if path.suffix == ".h" and src in path.parents:
                owner.setdefault(path, tid)
    problems = []
    for t in targets.values():
        # Made by a CMakeLists.txt of src/ itself, not by a Qt function for one (resources).
        own = t["defined"].startswith("src/")
        if own and t["type"] in CHECKED_TYPES + ("INTERFACE_LIBRARY",) and t["name"] not in layers:
            problems.append(f"{t['defined']}: {t['name']} has no layer in src/LAYERS")
    problems += upward_links(targets, layers)
    for tid, t in targets.items():
        if not t["checked"]:
            continue
        allowed = closure(targets, tid)
        layer = layers.get(t["name"])
        for path in t["sources"]:
            if path.suffix not in (".cpp", ".h") or not path.exists():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = (src / match.group(1)).resolve()
                if header not in owner:
                    continue
                o = targets[owner[header]]
                here = f"{path.relative_to(root)}:{number}"
                if owner[header] not in allowed:
                    problems.append(
                        f"{here}: {t['name']} includes {match.group(1)} of {o['name']}, "
                        "which it does not link"
                    )
                if layer and o["name"] in layers and layers[o["name"]][0] > layer[0]:
                    problems.append(
                        f"{here}: {t['name']} (layer {layer[1]}) includes "
                        f"{header.relative_to(root)} of {o['name']} (layer "
                        f"{layers[o['name']][1]}), a higher layer"
                    )
    for problem in sorted(set(problems)):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
