#!/usr/bin/python3
"""Lock, unlock and folder batch of gwpp-engine against their peers, in one run.

Usage: bench/crypto/run [--engine PATH] [--work DIR] [--runs R]
- lock / unlock of a 1 MiB and a 100 MiB document (whole engine process, JSON in and out)
  against the sum of one PBKDF2-HMAC-SHA512 of 210,000 rounds (python3 hashlib, own process)
  and `openssl enc -aes-256-ctr` of the same bytes (openssl enc refuses AEAD ciphers such as
  GCM, so CTR stands in). Goal: engine / peer within 1.3 for 1 MiB, within 2 for 100 MiB.
  Each round runs lock, unlock and both peers once; the medians of R rounds are printed as one
  table with the engine's peak memory.
- batch lock of 64 small files with the full worker pool against the same batch pinned to one
  CPU (taskset -c 0, so the pool has one thread), alternating, R rounds. Goal: speed-up
  >= 0.7 x cores.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PBKDF2 = ("import hashlib; hashlib.pbkdf2_hmac('sha512', b'pw' + bytes(33), bytes(32), "
          "210000, 64)")


def run_once(argv, stdin_path=None, stdout_path=os.devnull, env=None):
    """Wall seconds and peak resident memory (KiB) of one run."""
    with open(stdin_path or os.devnull, "rb") as src, open(stdout_path, "wb") as dst:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=src, stdout=dst, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("%s failed" % " ".join(argv))
        return seconds, usage.ru_maxrss


def timed(argv, stdin_path=None, stdout_path=os.devnull, env=None):
    return run_once(argv, stdin_path, stdout_path, env)[0]


def document(path, size):
    line = "The quick brown fox jumps over the lazy dog, again and again.\n"
    with open(path, "w") as f:
        f.write((line * (size // len(line) + 1))[:size])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default=os.path.join(
        ROOT, "build/ci/Glyphwick++/Resources/gwpp-engine"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="gwpp-bench-crypto-")
    material = os.path.join(work, "key-material.json")
    if not os.path.exists(material):
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts/make-key-material"), material],
                       check=True)
    env = dict(os.environ, GWPP_KEY_MATERIAL=material)
    engine = args.engine

    print("| case | engine | peer (PBKDF2 + AES-256-CTR) | ratio engine / peer | goal | engine peak memory |")
    print("|---|---|---|---|---|---|")
    summary = []
    for label, size, goal in (("1 MiB", 1 << 20, 1.3), ("100 MiB", 100 << 20, 2)):
        doc = os.path.join(work, f"doc-{size}.txt")
        if not os.path.exists(doc):
            document(doc, size)
        lock_req, locked_reply = doc + ".lock.json", doc + ".locked.json"
        with open(doc) as f, open(lock_req, "w") as out:
            json.dump({"text": f.read(), "password": "bench password"}, out)
        unlock_req = doc + ".unlock.json"
        run_once([engine, "lock"], lock_req, locked_reply, env)
        with open(locked_reply) as f, open(unlock_req, "w") as out:
            json.dump({"text": json.load(f)["text"], "password": "bench password"}, out)
        # Rounds alternate the four runs, so that a change of load meets them all alike.
        rounds = [(run_once([engine, "lock"], lock_req, locked_reply, env),
                   run_once([engine, "unlock"], unlock_req, env=env),
                   timed([sys.executable, "-c", PBKDF2]),
                   timed(["openssl", "enc", "-aes-256-ctr", "-K", "00" * 32, "-iv", "00" * 16,
                          "-in", doc, "-out", os.devnull]))
                  for _ in range(args.runs)]
        lock_s = statistics.median(r[0][0] for r in rounds)
        lock_peak = max(r[0][1] for r in rounds)
        unlock_s = statistics.median(r[1][0] for r in rounds)
        unlock_peak = max(r[1][1] for r in rounds)
        pbkdf2_s = statistics.median(r[2] for r in rounds)
        ctr_s = statistics.median(r[3] for r in rounds)
        peer = pbkdf2_s + ctr_s
        for name, seconds, peak in (("lock", lock_s, lock_peak), ("unlock", unlock_s, unlock_peak)):
            ratio = seconds / peer
            print(f"| {name} {label} | {seconds:.2f} s | {peer:.2f} s ({pbkdf2_s:.2f} + {ctr_s:.2f}) "
                  f"| {ratio:.2f} | <= {goal:g} | {peak / 1024:.0f} MiB |")
            summary.append(f"{name} {label} {ratio:.2f} (goal <= {goal:g})")
        sys.stdout.flush()

    folder = os.path.join(work, "batch")
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, f"note-{i:02}.txt") for i in range(64)]

    def reset():
        for i, path in enumerate(paths):
            with open(path, "w") as f:
                f.write(f"small note {i}\n" * 40)

    batch_req = os.path.join(work, "batch.json")
    with open(batch_req, "w") as out:
        json.dump({"folder": folder, "mode": "lock", "password": "pw", "paths": paths}, out)

    def batch(prefix):
        reset()
        return timed(prefix + [engine, "batch"], batch_req, env=env)

    rounds = [(batch([]), batch(["taskset", "-c", "0"])) for _ in range(args.runs)]
    full = statistics.median(r[0] for r in rounds)
    single = statistics.median(r[1] for r in rounds)
    cores = os.cpu_count()
    speedup = single / full
    print(f"batch 64 files: full pool {full:.3f} s, one thread {single:.3f} s, speed-up "
          f"{speedup:.2f} on {cores} cores = {speedup / cores:.2f} x cores (goal 0.70)")
    summary.append(f"batch {speedup / cores:.2f} x cores (goal >= 0.70)")
    print("summary: " + ", ".join(summary))


if __name__ == "__main__":
    main()
