import assert from "node:assert/strict";
import { test } from "node:test";
import { defaultIndentation, detectIndentation, indentationLabel, indentUnitText } from "../src/indentation";

const lines = (...rows: string[]) => rows.join("\n");

test("indentation is read from the document's lines", () => {
  const rows: [string, string, { tabs: boolean; width: number }][] = [
    ["Python, four spaces", lines("def f():", "    if x:", "        return 1", "    return 2"), { tabs: false, width: 4 }],
    ["JSON, two spaces", lines("{", '  "a": {', '    "b": 1', "  }", "}"), { tabs: false, width: 2 }],
    ["C with tabs", lines("int f() {", "\tif (x) {", "\t\treturn 1;", "\t}", "}"), { tabs: true, width: 4 }],
    ["mostly tabs with one stray space line", lines("a", "\tb", "\tc", "  d", "\te"), { tabs: true, width: 4 }],
    ["eight spaces", lines("x:", "        y", "                z", "        w"), { tabs: false, width: 8 }],
    ["block comment stars do not count", lines("/**", " * one", " * two", " */", "f() {", "  g();", "}"), { tabs: false, width: 2 }],
    ["blank lines with spaces do not count", lines("a", "   ", "  b", "    c"), { tabs: false, width: 2 }],
    ["CRLF lines", "if x:\r\n   y\r\n      z\r\n", { tabs: false, width: 3 }],
    ["no indentation keeps the default", lines("one", "two"), defaultIndentation],
    ["empty document keeps the default", "", defaultIndentation],
  ];
  for (const [name, text, expected] of rows) assert.deepEqual(detectIndentation(text), expected, name);
});

test("labels and the inserted unit follow the choice", () => {
  assert.equal(indentationLabel({ tabs: false, width: 2 }), "Spaces: 2");
  assert.equal(indentationLabel({ tabs: true, width: 8 }), "Tab Size: 8");
  assert.equal(indentUnitText({ tabs: false, width: 3 }), "   ");
  assert.equal(indentUnitText({ tabs: true, width: 4 }), "\t");
});

test("a huge one-line document is judged quickly from its start", () => {
  const started = Date.now();
  detectIndentation("x".repeat(20_000_000));
  assert.ok(Date.now() - started < 1000);
});
