#!/usr/bin/python3
"""Starts each program in turn, many times, and compares the time to its page being loaded."""
import os, statistics, subprocess, sys, time

runs = int(sys.argv[1])
programs = {"glyphwick++": sys.argv[2].split(), "peer": sys.argv[3].split()}
times = {name: [] for name in programs}
for i in range(runs + 2):
    for name, command in programs.items():
        env = dict(os.environ, GWPP_BENCH_T0=str(time.time_ns()))
        out = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60).stdout
        if i >= 2:  # the first two rounds warm the caches
            times[name].append(float(out.split()[-1]))
ours, peer = (statistics.median(times[n]) for n in ("glyphwick++", "peer"))
print(f"cold start to page loaded (median of {runs}): glyphwick++ {ours:.1f} ms, "
      f"peer {peer:.1f} ms, ratio {ours / peer:.3f}")
