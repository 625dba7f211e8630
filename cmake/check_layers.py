#!/usr/bin/env python3
"""The include check of the build: every C++ file of the tree belongs to one zone (the
longest zone path that holds it), and each #include in it must name a file of a zone it
reaches, or a library header of a library it owns. Includes are resolved as the compiler
would find them (beside the file, then the include roots), whichever way they are
spelled, so angle brackets and relative paths cannot go around the rule.

Usage: check_layers.py --rules RULES.json --source SOURCE_DIR [--stamp FILE]"""
import argparse
import json
import os
import re
import sys

EXTENSIONS = (".cpp", ".h", ".hpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*(.*?)\s*$')
NAMED = re.compile(r'^([<"])([^>"]+)[>"]')


def zone_of(path, zones):
    """The zone whose path holds `path` most closely, or None."""
    best, best_length = None, -1
    for zone in zones:
        for zone_path in zone["paths"]:
            if path == zone_path or path.startswith(zone_path + "/"):
                if len(zone_path) > best_length:
                    best, best_length = zone, len(zone_path)
    return best


def resolve(source, including, quote, name, include_roots):
    """The tree path the include finds, or None for a header outside the tree."""
    candidates = []
    if quote == '"':
        candidates.append(os.path.join(os.path.dirname(including), name))
    candidates += [os.path.join(root, name) for root in include_roots]
    for candidate in candidates:
        relative = os.path.normpath(candidate)
        if relative.startswith(".."):
            continue
        if os.path.isfile(os.path.join(source, relative)):
            return relative.replace(os.sep, "/")
    return None


def shown(zone):
    return "/".join(zone["paths"]) if len(zone["paths"]) == 1 else zone["name"]


def check_file(source, path, zone, rules, by_name):
    errors = []
    reach = set(zone["reach"])
    with open(os.path.join(source, path), encoding="utf-8", errors="replace") as stream:
        for number, line in enumerate(stream, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            named = NAMED.match(match.group(1))
            where = f"{path}:{number}"
            if not named:
                errors.append(f"{where}: includes {match.group(1)}, a name the check cannot follow; "
                              f"write the header's name in quotes or angle brackets")
                continue
            quote, name = named.group(1), named.group(2)
            spelled = f"{quote}{name}{'>' if quote == '<' else quote}"
            target = resolve(source, path, quote, name, rules["include_roots"])
            if target is not None:
                owner = zone_of(target, rules["zones"])
                if owner is None:
                    errors.append(f"{where}: includes {spelled} ({target}), which belongs to no zone")
                elif owner["name"] not in reach:
                    allowed = ", ".join(shown(by_name[z]) for z in zone["reach"])
                    errors.append(f"{where}: includes {spelled} of {shown(owner)}; "
                                  f"{shown(zone)} may include only {allowed}")
                continue
            for library, pattern in rules["libraries"].items():
                if re.search(pattern, name) and library not in zone["libs"]:
                    owned = ", ".join(zone["libs"]) or "none"
                    errors.append(f"{where}: includes {spelled} of {library}, which {shown(zone)} does not own "
                                  f"(it owns: {owned})")
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rules", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--stamp")
    arguments = parser.parse_args()
    with open(arguments.rules, encoding="utf-8") as stream:
        rules = json.load(stream)
    by_name = {zone["name"]: zone for zone in rules["zones"]}
    source = arguments.source

    errors = []
    for root in rules["roots"]:
        for directory, folders, files in os.walk(os.path.join(source, root)):
            folders.sort()
            for file in sorted(files):
                if not file.endswith(EXTENSIONS):
                    continue
                path = os.path.relpath(os.path.join(directory, file), source).replace(os.sep, "/")
                zone = zone_of(path, rules["zones"])
                if zone is None:
                    errors.append(f"{path}: belongs to no zone; put it in a layer's folder, or declare "
                                  f"its folder in the CMake files (cmake/Layers.cmake says how)")
                    continue
                errors += check_file(source, path, zone, rules, by_name)

    if errors:
        print("Layer rule broken:\n  " + "\n  ".join(errors), file=sys.stderr)
        return 1
    if arguments.stamp:
        with open(arguments.stamp, "w", encoding="utf-8"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
