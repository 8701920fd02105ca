#!/usr/bin/python3
"""Line and e-mail tools of gwpp-engine against sort and rg on the same text, in one run.

Usage: bench/lines/run [--engine PATH] [--work DIR] [--lines N] [--runs R] [--only CASE]
Prints one table: per case the median wall time of the engine (whole process: JSON in, JSON
out), the handler's own elapsed_ms from its reply, the peer's median, the ratio peer / engine
(above 1: the engine is faster) against its goal, and the engine's peak memory; then one
summary line."""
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
    """Wall seconds and peak resident memory (KiB) of one run."""
    with open(stdin_path, "rb") if stdin_path else open(os.devnull, "rb") as src, \
            open(stdout_path, "wb") as dst:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=src, stdout=dst)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            sys.exit("%s failed with status %d" % (argv[0], child.returncode))
        return seconds, usage.ru_maxrss


def median_time(argv, stdin_path, stdout_path, runs):
    """Median wall seconds and the largest peak memory over the runs."""
    results = [timed(argv, stdin_path, stdout_path) for _ in range(runs)]
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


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
         ["sort", "--parallel=" + cores, text], "LC_ALL=C sort --parallel=" + cores, 4),
        ("dedupe", "transform_lines", {"mode": "dedupe"},
         ["sort", "-u", "--parallel=" + cores, text], "sort -u --parallel=" + cores, 5),
        ("keep regex", "transform_lines",
         {"mode": "keep", "query": KEEP_PATTERN, "case_sensitive": True, "use_regex": True},
         ["rg", KEEP_PATTERN, text], "rg", 0.8),
        ("extract_emails", "extract_emails", {}, ["rg", "-o", "-i", EMAIL, text], "rg -o -i", 1),
    ]
    os.environ["LC_ALL"] = "C"
    print("text: %s (%d lines, %.0f MB), %s cores, median of %d runs; ratio = peer / engine" %
          (text, args.lines, os.path.getsize(text) / 1e6, cores, args.runs))
    print("| case | engine | handler alone | peer | ratio | goal | engine peak memory |")
    print("|---|---|---|---|---|---|---|")
    summary = []
    for name, command, fields, peer, peer_name, goal in cases:
        if args.only and name != args.only:
            continue
        request = os.path.join(args.work, "request.json")
        write_request(request, text, fields)
        ours, peak = median_time([args.engine, command], request, out, args.runs)
        handler = elapsed_ms(out)
        theirs, _ = median_time(peer, None, out, args.runs)
        ratio = theirs / ours
        print("| %s | %.2f s | %.2f s | `%s` %.2f s | %.2f | >= %g | %.0f MiB |" %
              (name, ours, handler, peer_name, theirs, ratio, goal, peak / 1024))
        summary.append("%s %.2f (goal >= %g)" % (name, ratio, goal))
        sys.stdout.flush()
    print("summary: " + ", ".join(summary))


if __name__ == "__main__":
    main()
