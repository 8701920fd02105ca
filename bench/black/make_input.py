"""A 10,000-line Python module in a loose style, for black to reformat."""
import sys

lines = ["import os,sys", ""]
n = 0
while len(lines) < 10000:
    lines += [
        f"def f{n}( a,b = {n} ,*args ,**kw ):",
        f"  x=[a,b,{n},'s{n}' ,{{'k':a}}]",
        "  if a and(b or x) :return x",
        f"  y = dict( one=1,two = 2, three=[1,2,3,], name='f{n}' )",
        "  return   y",
        "",
    ]
    n += 1
open(sys.argv[1], "w").write("\n".join(lines[:10000]) + "\n")
