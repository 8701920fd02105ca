import assert from "node:assert/strict";
import { test } from "node:test";
import { baseName, exportedText, lineCount, partCount } from "../src/export_split/split_count";

test("the page counts lines as the split writer cuts them", () => {
  const cases: [string, number][] = [
    ["", 0],
    ["a", 1],
    ["a\nb\nc", 3],
    ["a\nb\n", 2],
    ["a\r\nb\r\n", 2],
    ["a\rb", 2],
    ["\n\n\n", 3],
    ["a\r\n\rb", 3],
  ];
  for (const [text, lines] of cases) assert.equal(lineCount(text), lines, JSON.stringify(text));
});

test("part counts, and what is not a whole number of lines", () => {
  assert.equal(partCount(3, 2), 2);
  assert.equal(partCount(20_000, 2), 10_000);
  assert.equal(partCount(25_000, 2), 12_500);
  assert.equal(partCount(3, 1e300), 1);
  for (const bad of [0, -1, 1.5, Number.NaN]) assert.equal(partCount(3, bad), null, String(bad));
});

test("outcome sentences name the file", () => {
  assert.equal(exportedText(3, "x.pdf"), "Exported 3 pages to x.pdf");
  assert.equal(exportedText(1, "x.pdf"), "Exported 1 page to x.pdf");
  assert.equal(baseName("/home/u/notes-parts"), "notes-parts");
  assert.equal(baseName("/home/u/x.pdf/"), "x.pdf");
});
