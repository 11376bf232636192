#!/usr/bin/env python3
"""Makes variants of sort programs by whole lines, for the compile-and-sort oracle.

Byte-level fuzzing rarely keeps a program valid, so few of its inputs reach the C compiler.
These variants change whole lines of a program's *COMMANDS (and *AUTOGAIN) section: drop a line,
repeat one, swap two, or move one elsewhere, so most of them stay programs that sortgen accepts
while their statements meet in new orders and nestings.

usage: mutate_programs.py OUT_DIR VARIANTS_PER_PROGRAM SEED PROGRAM...
"""
import os
import random
import sys


def command_lines(lines):
    """Indices of the lines between *COMMANDS (or *AUTOGAIN) and the next section."""
    picked, inside = [], False
    for i, line in enumerate(lines):
        head = line.strip().upper()
        if head.startswith("*"):
            inside = head.startswith("*COMMANDS") or head.startswith("*AUTOGAIN")
            continue
        if inside and head and not head.startswith("!"):
            picked.append(i)
    return picked


def mutate(lines, rng):
    lines = list(lines)
    for _ in range(rng.randint(1, 3)):
        body = command_lines(lines)
        if len(body) < 2:
            break
        i, j = rng.sample(body, 2)
        kind = rng.randrange(4)
        if kind == 0:
            del lines[i]
        elif kind == 1:
            lines.insert(j, lines[i])
        elif kind == 2:
            lines[i], lines[j] = lines[j], lines[i]
        else:
            line = lines.pop(i)
            lines.insert(j if j < i else j - 1, line)
    return lines


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    out, per, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    os.makedirs(out, exist_ok=True)
    for path in sys.argv[4:]:
        with open(path, encoding="latin-1") as f:
            lines = f.read().split("\n")
        base = os.path.basename(os.path.dirname(path)) if os.path.basename(path) == "stdin" else os.path.basename(path)
        for k in range(per):
            with open(os.path.join(out, "%s-%03d.sort" % (base, k)), "w", encoding="latin-1") as f:
                f.write("\n".join(mutate(lines, rng)))


if __name__ == "__main__":
    main()
