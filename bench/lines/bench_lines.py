#!/usr/bin/python3
"""Line and e-mail tools of gwpp-engine against sort and rg on the same text, in one run.

Usage: bench/lines/bench_lines.py [--engine PATH] [--lines N] [--runs R] [--work DIR] [--only CASE]
Prints, per case, the median wall time of the engine (whole process: JSON in, JSON out), the
handler's own elapsed_ms from its reply, the peer's median and the ratio peer / engine
(above 1: the engine is faster)."""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EMAIL = r"[a-z0-9._%+\-]+@[a-z0-9.\-]+\.[a-z]{2,24}"
KEEP_PATTERN = r"timeout.*Error"


def timed(argv, stdin_path, stdout_path):
    with open(stdin_path, "rb") if stdin_path else open(os.devnull, "rb") as src, \
            open(stdout_path, "wb") as dst:
        start = time.perf_counter()
        subprocess.run(argv, stdin=src, stdout=dst, check=True)
        return time.perf_counter() - start


def median_time(argv, stdin_path, stdout_path, runs):
    return statistics.median(timed(argv, stdin_path, stdout_path) for _ in range(runs))


def elapsed_ms(reply_path):
    with open(reply_path, "rb") as f:
        f.seek(max(0, os.path.getsize(reply_path) - 200))
        found = re.search(rb'"elapsed_ms":(\d+)', f.read())
    return int(found.group(1)) / 1000 if found else float("nan")


def write_request(path, text_path, fields):
    with open(text_path, encoding="utf-8") as f:
        request = dict(text=f.read(), **fields)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(request, f, ensure_ascii=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default=os.path.join(
        ROOT, "build/ci/Glyphwick++/Resources/gwpp-engine"))
    parser.add_argument("--lines", type=int, default=10_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default="/tmp/gwpp-bench-lines")
    parser.add_argument("--only", help="run only the case of this name (e.g. dedupe)")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    text = os.path.join(args.work, "text-%d.txt" % args.lines)
    if not os.path.exists(text):
        subprocess.run([os.path.join(HERE, "make_text.py"), str(args.lines), text], check=True)
    cores = str(os.cpu_count())
    out = os.path.join(args.work, "out")
    cases = [
        ("sort_alpha", "transform_lines", {"mode": "sort_alpha"},
         ["sort", "--parallel=" + cores, text]),
        ("dedupe", "transform_lines", {"mode": "dedupe"},
         ["sort", "-u", "--parallel=" + cores, text]),
        ("keep regex", "transform_lines",
         {"mode": "keep", "query": KEEP_PATTERN, "case_sensitive": True, "use_regex": True},
         ["rg", KEEP_PATTERN, text]),
        ("extract_emails", "extract_emails", {}, ["rg", "-o", "-i", EMAIL, text]),
    ]
    os.environ["LC_ALL"] = "C"
    print("text: %s (%d lines, %.0f MB), %s cores, median of %d runs" %
          (text, args.lines, os.path.getsize(text) / 1e6, cores, args.runs))
    for name, command, fields, peer in cases:
        if args.only and name != args.only:
            continue
        request = os.path.join(args.work, "request.json")
        write_request(request, text, fields)
        ours = median_time([args.engine, command], request, out, args.runs)
        handler = elapsed_ms(out)
        theirs = median_time(peer, None, out, args.runs)
        print("%-15s engine %.2f s (handler %.2f s)  %s %.2f s  ratio %.2f (handler %.2f)" %
              (name, ours, handler, peer[0], theirs, theirs / ours, theirs / handler))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
