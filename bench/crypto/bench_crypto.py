#!/usr/bin/python3
"""Lock, unlock and folder batch of gwpp-engine against their peers, in one run.

Usage: bench/crypto/bench_crypto.py [--engine PATH] [--runs R] [--work DIR]
- lock / unlock of a 1 MiB and a 100 MiB document (whole engine process, JSON in and out)
  against the sum of one PBKDF2-HMAC-SHA512 of 210,000 rounds (python3 hashlib, own process)
  and `openssl enc -aes-256-ctr` of the same bytes (openssl enc refuses AEAD ciphers such as
  GCM, so CTR stands in). Goal: engine / peer within 1.3.
- batch lock of 64 small files with the full worker pool against the same batch pinned to one
  CPU (taskset -c 0, so the pool has one thread). Goal: speed-up >= 0.7 x cores.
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


def timed(argv, stdin_path=None, stdout_path=os.devnull, env=None):
    with open(stdin_path or os.devnull, "rb") as src, open(stdout_path, "wb") as dst:
        start = time.perf_counter()
        subprocess.run(argv, stdin=src, stdout=dst, check=True, env=env)
        return time.perf_counter() - start


def median(runs, f):
    return statistics.median(f() for _ in range(runs))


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

    print(f"{'case':<18}{'engine s':>10}{'pbkdf2 s':>10}{'ctr s':>8}{'peer s':>8}{'ratio':>7}")
    for label, size in (("1 MiB", 1 << 20), ("100 MiB", 100 << 20)):
        doc = os.path.join(work, f"doc-{size}.txt")
        document(doc, size)
        lock_req, locked_reply = doc + ".lock.json", doc + ".locked.json"
        with open(doc) as f, open(lock_req, "w") as out:
            json.dump({"text": f.read(), "password": "bench password"}, out)
        runs = args.runs if size <= 1 << 20 else max(1, args.runs // 2)
        lock_s = median(runs, lambda: timed([engine, "lock"], lock_req, locked_reply, env))
        unlock_req = doc + ".unlock.json"
        with open(locked_reply) as f, open(unlock_req, "w") as out:
            json.dump({"text": json.load(f)["text"], "password": "bench password"}, out)
        unlock_s = median(runs, lambda: timed([engine, "unlock"], unlock_req, env=env))
        pbkdf2_s = median(runs, lambda: timed([sys.executable, "-c", PBKDF2]))
        ctr_s = median(runs, lambda: timed(
            ["openssl", "enc", "-aes-256-ctr", "-K", "00" * 32, "-iv", "00" * 16, "-in", doc,
             "-out", os.devnull]))
        peer = pbkdf2_s + ctr_s
        for name, seconds in (("lock", lock_s), ("unlock", unlock_s)):
            print(f"{name + ' ' + label:<18}{seconds:>10.3f}{pbkdf2_s:>10.3f}{ctr_s:>8.3f}"
                  f"{peer:>8.3f}{seconds / peer:>7.2f}")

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

    full = median(args.runs, lambda: batch([]))
    single = median(args.runs, lambda: batch(["taskset", "-c", "0"]))
    cores = os.cpu_count()
    speedup = single / full
    print(f"batch 64 files: full pool {full:.3f} s, one thread {single:.3f} s, speed-up "
          f"{speedup:.2f} on {cores} cores = {speedup / cores:.2f} x cores (goal 0.70)")


if __name__ == "__main__":
    main()
