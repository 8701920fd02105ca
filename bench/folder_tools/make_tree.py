"""Seeded trees for the folder tools' benchmark.

tree: FILES files in FOLDERS folders, about BYTES in all. Sizes are shared by about 50 files
each; about 70% of the files are in groups of 2 to 5 identical copies, the rest differ from
their size-mates from byte 0 or only in their last 64 bytes. No empty files, no hard links.

copy: the tree copied to a second root with CHANGED files changed (half keeping their size),
ADDED files added and REMOVED files removed (each scaled to the tree by the caller).

Usage: make_tree.py tree ROOT FILES FOLDERS BYTES [SEED]
       make_tree.py copy ROOT COPY CHANGED ADDED REMOVED [SEED]
"""

import os
import random
import shutil
import sys


def tree(root, files, folders, total, seed):
    rng = random.Random(seed)
    folder_names = [os.path.join(root, f"d{i // 100:03d}", f"f{i % 100:02d}") for i in range(folders)]
    for name in folder_names:
        os.makedirs(name, exist_ok=True)
    sizes = max(1, files // 50)
    mean = max(128, total // files)
    # Sizes spread around the mean, all distinct and above 64 bytes.
    size_values = sorted({max(65, int(rng.expovariate(1 / mean))) + i for i in range(sizes)})
    written = 0
    index = 0
    last = {}  # size -> a content of that size written before
    while index < files:
        size = rng.choice(size_values)
        if rng.random() < 0.7:
            body = rng.randbytes(size)
            bodies = [body] * rng.randint(2, 5)
        elif size in last and rng.random() < 0.5:
            # A size-mate's bytes with only the last 64 changed.
            bodies = [last[size][:-64] + rng.randbytes(64)]
        else:
            bodies = [rng.randbytes(size)]
        last[size] = bodies[0]
        for content in bodies[: files - index]:
            path = os.path.join(rng.choice(folder_names), f"n{index:07d}.bin")
            with open(path, "wb") as handle:
                handle.write(content)
            written += len(content)
            index += 1
    print(f"{index} files, {written / 1e9:.2f} GB in {folders} folders")


def copy(root, target, changed, added, removed, seed):
    rng = random.Random(seed)
    shutil.copytree(root, target)
    paths = sorted(os.path.join(d, n) for d, _, names in os.walk(target) for n in names)
    chosen = rng.sample(paths, changed + removed)
    for i, path in enumerate(chosen[:changed]):
        size = os.path.getsize(path)
        with open(path, "r+b") as handle:
            if i % 2 == 0:  # same size, one byte different
                handle.seek(rng.randrange(size))
                byte = handle.read(1)
                handle.seek(-1, 1)
                handle.write(bytes([byte[0] ^ 0xFF]))
            else:
                handle.seek(0, 2)
                handle.write(b"grown")
    for path in chosen[changed:]:
        os.remove(path)
    folders = sorted({os.path.dirname(p) for p in paths})
    for i in range(added):
        with open(os.path.join(rng.choice(folders), f"added{i:06d}.bin"), "wb") as handle:
            handle.write(rng.randbytes(rng.randint(100, 20000)))
    print(f"copy: {changed} changed, {added} added, {removed} removed")


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "tree":
        tree(args[0], int(args[1]), int(args[2]), int(args[3]), int(args[4]) if len(args) > 4 else 1)
    else:
        copy(args[0], args[1], int(args[2]), int(args[3]), int(args[4]), int(args[5]) if len(args) > 5 else 2)
