#!/usr/bin/python3
"""Writes a source tree of about SIZE_MB megabytes of .ts, .js and .py files with a few planted
audit findings: the input of the audit scan benchmark."""
import os
import random
import sys

root = sys.argv[1]
size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 200
rng = random.Random(20261226)

words = ["value", "count", "items", "result", "index", "buffer", "node", "config", "handler",
         "render", "update", "state", "options", "element", "request", "response", "cache",
         "parse", "format", "layout", "cursor", "range", "offset", "length", "widget"]

ts_lines = [
    "export function {a}{B}({b}: number, {c}: string): string {{",
    "    const {a} = {b}.map((x) => x * {n}).filter((y) => y > {n});",
    "    if ({a}.length > {n}) {{ return {b}.slice(0, {n}); }}",
    "    let {a}{B} = new Map<string, number>();",
    "    {a}.set(\"{c}\", {n});",
    "    return `${{{a}}}-${{{b}}}`;",
    "}}",
    "// {a} {b} {c}: keep the {a} in step with the {b}",
    "interface {B}{C} {{ {a}: number; {b}?: string; }}",
    "    for (const {a} of {b}) {{ total += {a}.{c}; }}",
    "",
]
js_lines = [
    "function {a}{B}({b}, {c}) {{",
    "  var {a} = {b}.reduce(function (acc, x) {{ return acc + x.{c}; }}, {n});",
    "  if (!{a}) {{ throw new Error('{a} missing'); }}",
    "  module.exports.{a} = {a};",
    "  const {b} = require('./{c}');",
    "  return {{ {a}: {a}, {b}: {b} }};",
    "}}",
    "/* {a} {b} */",
    "",
]
py_lines = [
    "def {a}_{b}({c}, {a}={n}):",
    "    \"\"\"Return the {a} of {b}.\"\"\"",
    "    {b} = [{c} * i for i in range({n})]",
    "    if len({b}) > {n}:",
    "        return {b}[:{n}]",
    "    return {{\"{a}\": {b}, \"{c}\": {n}}}",
    "# {a} {b} {c}",
    "class {B}{C}:",
    "    {a}: int = {n}",
    "",
]
planted = {
    ".ts": ["    el.innerHTML = {a};", "    const q = `SELECT * FROM {a} WHERE id = ${{{b}}}`;",
            "    const token = Math.random().toString(36);", "    eval({a});",
            "    try {{ {a}(); }} catch (e) {{}}"],
    ".js": ["  document.write({a});", "  child_process.exec({a});",
            "  fetch(req.query.{a});", "  console.log('password', {a});",
            "  var h = {{ rejectUnauthorized: false }};"],
    ".py": ["    data = pickle.loads({a})", "    subprocess.run({a}, shell=True)",
            "    requests.get({a}, verify=False)", "    password_hash = hashlib.md5({a})"],
}
templates = {".ts": ts_lines, ".js": js_lines, ".py": py_lines}


def line(template):
    a, b, c = rng.sample(words, 3)
    return template.format(a=a, b=b, c=c, B=b.capitalize(), C=c.capitalize(),
                           n=rng.randint(0, 999))


total = 0
target = size_mb * 1024 * 1024
number = 0
while total < target:
    ext = rng.choice([".ts", ".js", ".py"])
    folder = os.path.join(root, "pkg%02d" % (number % 40), "mod%02d" % (number // 40 % 25))
    os.makedirs(folder, exist_ok=True)
    lines = []
    size = rng.randint(20_000, 120_000)
    written = 0
    plant = rng.random() < 0.15
    while written < size:
        text = line(rng.choice(templates[ext]))
        if plant and rng.random() < 0.002:
            text = line(rng.choice(planted[ext]))
        lines.append(text)
        written += len(text) + 1
    with open(os.path.join(folder, "file%05d%s" % (number, ext)), "w") as out:
        out.write("\n".join(lines) + "\n")
    total += written
    number += 1
print("%d files, %.1f MB" % (number, total / 1048576))
