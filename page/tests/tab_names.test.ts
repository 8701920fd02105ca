import assert from "node:assert/strict";
import { test } from "node:test";
import { shortenMiddle, tabLabels } from "../src/tab_names";

test("long names are shortened in the middle, keeping both ends", () => {
  const name = "a-rather-long-file-name-number-17.txt";
  const short = shortenMiddle(name, 20);
  assert.equal(short.length, 20);
  assert.equal(short, "a-rather-\u2026ber-17.txt");
  assert.equal(shortenMiddle("short.txt", 20), "short.txt");
  assert.equal(Array.from(shortenMiddle("\u{1F600}".repeat(30), 10)).length, 10, "emoji count as one");
});

test("eighteen long names stay tell-apart-able", () => {
  const docs = Array.from({ length: 18 }, (_, i) => ({ name: `a-rather-long-file-name-number-${i + 1}.txt`, path: `/d/a-rather-long-file-name-number-${i + 1}.txt` }));
  const labels = tabLabels(docs).map((label) => label.name);
  assert.equal(new Set(labels).size, 18);
  assert.ok(labels.every((label) => label.length <= 28));
});

test("clashing names get the fewest folders that tell them apart", () => {
  const rows: [string, { name: string; path: string | null }[], string[]][] = [
    ["no clash", [{ name: "a.ts", path: "/p/src/a.ts" }, { name: "b.ts", path: "/p/src/b.ts" }], ["", ""]],
    ["parent folders differ", [{ name: "index.ts", path: "/p/src/index.ts" }, { name: "index.ts", path: "/p/tests/index.ts" }], ["src", "tests"]],
    [
      "parents equal, grandparents differ",
      [{ name: "main.c", path: "/one/src/main.c" }, { name: "main.c", path: "/two/src/main.c" }, { name: "x.c", path: "/x.c" }],
      ["one/src", "two/src", ""],
    ],
    ["untitled tabs of equal name get no folder", [{ name: "Untitled", path: null }, { name: "Untitled", path: null }], ["", ""]],
    ["one at the root", [{ name: "a", path: "/a" }, { name: "a", path: "/b/a" }], ["", "b"]],
  ];
  for (const [name, docs, expected] of rows) assert.deepEqual(tabLabels(docs).map((label) => label.folder), expected, name);
});
