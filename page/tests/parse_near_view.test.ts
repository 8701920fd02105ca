import assert from "node:assert/strict";
import { test } from "node:test";
import { farAhead, rangesToParse, statementStartBefore } from "../src/parse_near_view";

test("a jump starts at the latest line that begins a statement", () => {
  const text = "export function a() {\n  return 1;\n}\n\nconst b = 2;\n  b;\n";
  const read = (from: number, to: number) => text.slice(from, to);
  const rows: [string, number, number][] = [
    ["inside the first statement", text.indexOf("return"), 0],
    ["on a closing bracket's line", text.indexOf("}"), 0],
    ["at a statement's start", text.indexOf("const"), text.indexOf("const")],
    ["on an indented line after it", text.indexOf("  b;") + 2, text.indexOf("const")],
  ];
  for (const [name, pos, expected] of rows) assert.equal(statementStartBefore(read, pos), expected, name);
  const indented = "[\n" + "  1,\n".repeat(5000);
  const readIndented = (from: number, to: number) => indented.slice(from, to);
  assert.equal(statementStartBefore(readIndented, 100), 0, "near the start: the start");
  assert.equal(statementStartBefore(readIndented, indented.length - 2), null, "indented throughout: none");
});

test("the parse leaves out what lies between the parsed text and a far view", () => {
  const length = 1_000_000;
  const lineStart = (pos: number): number | null => pos - (pos % 100);
  const all = { from: 0, to: length };
  const earlier = { from: 60_000, to: 900_000 };
  const afterEarlier = [{ from: 0, to: 60_000 }, { from: 900_000, to: length }];
  type Row = [string, number, { from: number; to: number }[], { from: number; to: number }[], unknown];
  const rows: Row[] = [
    ["view near the parsed text", 150_000, [{ from: 0, to: 60_000 }], [], null],
    ["far view, nothing left out yet", 900_050, [{ from: 0, to: 60_050 }], [], { ranges: afterEarlier, leftOut: earlier }],
    ["far view on opening", 900_050, [], [], { ranges: [{ from: 900_000, to: length }], leftOut: { from: 0, to: 900_000 } }],
    ["a stretch left out earlier stays out", 900_050, [all], [earlier], { ranges: afterEarlier, leftOut: null }],
    ["typing before it keeps it out", 1_000, [{ from: 0, to: 500 }, { from: 510, to: length }], [earlier], { ranges: afterEarlier, leftOut: null }],
    ["the view moved into it (it was dropped): a new stretch up to the view", 500_050, afterEarlier, [], {
      ranges: [{ from: 0, to: 60_000 }, { from: 500_000, to: length }],
      leftOut: { from: 60_000, to: 500_000 },
    }],
  ];
  for (const [name, viewFrom, fragments, gaps, expected] of rows)
    assert.deepEqual(rangesToParse(length, viewFrom, fragments, gaps, lineStart), expected, name);
  assert.ok(farAhead < 900_000 - 60_000);
  assert.equal(rangesToParse(length, 900_050, [{ from: 0, to: 60_000 }], [], () => null), null, "no line to start from");
});
