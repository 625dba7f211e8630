#!/usr/bin/env python3
"""Runs the whole-archive link of one zone (the command after --) and, when it fails on
calls the zone cannot make, names each calling file and the rule before the linker's own
words: a zone's code may call only into the zones it reaches.

Usage: link_rule.py --source DIR --zone NAME --folder PATH --reach Z1,Z2,... -- LINK COMMAND..."""
import argparse
import os
import re
import subprocess
import sys

UNDEFINED = re.compile(r"^(.*?):(?:(\d+)|\(\.[^)]*\)): undefined reference to [`'](.*)'$")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--zone", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--reach", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    command = arguments.command[1:] if arguments.command[:1] == ["--"] else arguments.command
    link = subprocess.run(command, capture_output=True, text=True)
    if link.returncode == 0:
        sys.stdout.write(link.stdout)
        sys.stderr.write(link.stderr)
        return 0
    calls = []
    for line in link.stderr.splitlines():
        match = UNDEFINED.match(line.strip())
        if match:
            where = match.group(1)
            if os.path.isabs(where) and where.startswith(arguments.source.rstrip("/") + "/"):
                where = os.path.relpath(where, arguments.source)
            if match.group(2):
                where += f":{match.group(2)}"
            calls.append(f"{where}: calls {match.group(3)}, which {arguments.folder} and what it reaches "
                         f"({arguments.reach.replace(',', ', ')}) do not define")
    if calls:
        print(f"Layer rule broken: {arguments.folder} may call only into the zones it reaches:\n  "
              + "\n  ".join(dict.fromkeys(calls)), file=sys.stderr)
    sys.stdout.write(link.stdout)
    sys.stderr.write(link.stderr)
    return link.returncode


if __name__ == "__main__":
    sys.exit(main())
