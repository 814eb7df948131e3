#!/usr/bin/env python3
"""Every target the build compiles gets our own compile options (kestrane_options).

Reads what CMake wrote into the build folder: compile_commands.json (each translation unit's command)
and kestrane-options.txt (the options and definitions kestrane_options gives in this configuration).
Names each target one of whose commands misses an option, or takes it back later on the line
(-Wno-shadow after -Wshadow, -w, -U after -D), and exits 1; exits 0 when every target has them all.
"""
import json
import os
import re
import shlex
import sys


def target_of(command, directory):
    """(folder, target) from the object file the command writes: <folder>/CMakeFiles/<target>.dir/..."""
    args = shlex.split(command)
    if "-o" not in args[:-1]:
        return None, args
    output = args[args.index("-o") + 1]
    if os.path.isabs(output):
        output = os.path.relpath(output, directory)
    match = re.match(r"(?:(.*)/)?CMakeFiles/([^/]+)\.dir/", output)
    if not match:
        return None, args
    return (match.group(1) or ".", match.group(2)), args


def problems_of(args, expected):
    """What of `expected` this command misses or takes back, in words ("" when nothing)."""
    missing = []
    taken_back = []
    for flag in expected:
        if flag not in args:
            missing.append(flag)
            continue
        last = max(i for i, arg in enumerate(args) if arg == flag)
        if flag.startswith("-D"):
            undo = {"-U" + flag[2:].split("=", 1)[0]}
        elif flag.startswith("-W"):
            undo = {"-Wno-" + flag[2:], "-w"}
        else:
            undo = set()
        taken_back += [f"{arg} takes back {flag}" for arg in args[last + 1:] if arg in undo]
    words = (["misses " + " ".join(missing)] if missing else []) + taken_back
    return "; ".join(words)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: options-check.py BUILD_DIR")
    build = sys.argv[1]
    with open(os.path.join(build, "kestrane-options.txt"), encoding="utf-8") as f:
        expected = [line.strip() for line in f if line.strip()]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    if not expected or not commands:
        sys.exit("options check: nothing to check (no options or no compile commands)")

    targets = {}  # (folder, name) -> {problems in words -> files}
    for entry in commands:
        target, args = target_of(entry["command"], entry["directory"])
        if target is None:
            print(f"{entry['file']}: cannot tell which target compiles it", file=sys.stderr)
            return 1
        problems = problems_of(args, expected)
        targets.setdefault(target, {}).setdefault(problems, []).append(entry["file"])

    bad = 0
    for (folder, name), by_problems in sorted(targets.items()):
        count = sum(len(files) for files in by_problems.values())
        for problems, files in by_problems.items():
            if not problems:
                continue
            # a file of the target's own rather than moc's, when there is one
            example = sorted(files, key=lambda path: ("_autogen/" in path, path))[0]
            print(f"{name} ({folder}): {problems} ({len(files)} of its {count} files, e.g. {example})")
        bad += any(by_problems.keys())
    if bad:
        print(f"{bad} of {len(targets)} targets do not compile with all of kestrane_options: link it "
              "(kestrane_base passes it on) and take none of it back")
        return 1
    print(f"all {len(targets)} targets compile with: {' '.join(expected)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
