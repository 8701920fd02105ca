# A repository of 100,000 files in 2,000 folders and one 4 MiB text file, one commit; then
# 3,000 files modified, 1,000 untracked, 300 deleted and 200 renamed (git mv, so they show as
# renames), and 1% of the big file's lines changed.
import os, subprocess, sys

repo = sys.argv[1]
os.makedirs(repo)
def git(*args):
    subprocess.run(["git", "-C", repo, *args], check=True, stdout=subprocess.DEVNULL)
git("init", "-q", "-b", "main")
git("config", "user.name", "Bench")
git("config", "user.email", "bench@example.invalid")
paths = []
for folder in range(2000):
    base = os.path.join(repo, f"area{folder // 100}", f"module{folder}")
    os.makedirs(base)
    for n in range(50):
        path = os.path.join(base, f"source{n}.txt")
        with open(path, "w") as f:
            f.write(f"module {folder} file {n}\n" * 4)
        paths.append(path)
big = os.path.join(repo, "big.txt")
lines = [f"line {i:07d} of the large file, with some words to fill it out to size\n"
         for i in range(4 * 1024 * 1024 // 72)]
with open(big, "w") as f:
    f.writelines(lines)
git("add", "-A")
git("commit", "-q", "-m", "one")
step = len(paths) // 3500
chosen = paths[::step][:3500]
for path in chosen[:3000]:
    with open(path, "a") as f:
        f.write("changed\n")
for path in chosen[3000:3300]:
    os.remove(path)
for path in chosen[3300:3500]:
    git("mv", path, path[:-4] + ".moved.txt")
for n in range(1000):
    with open(os.path.join(repo, f"area{n % 20}", f"new{n}.txt"), "w") as f:
        f.write(f"new file {n}\n")
for i in range(0, len(lines), 100):
    lines[i] = f"line {i:07d} changed here\n"
with open(big, "w") as f:
    f.writelines(lines)
