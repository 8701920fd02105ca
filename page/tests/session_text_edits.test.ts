import assert from "node:assert/strict";
import { test } from "node:test";
import { Text } from "@codemirror/state";
import { editBetween, type TextEdit, TextVersion } from "../src/session/text_edits";

const written = (version: TextVersion) => version.doc.sliceString(0, version.doc.length, version.lineBreak);
const applied = (text: string, edit: TextEdit) => text.slice(0, edit.from) + edit.insert + text.slice(edit.to);

// Enough lines that the editor keeps the text in many shared pieces.
const lines = Array.from({ length: 5000 }, (_, n) => `line ${n} \u00e9 \u{1F600} ${"x".repeat(n % 90)}`);
const long = Text.of(lines);

test("the edit from one version to another makes the later text of the earlier one", () => {
  const middle = long.line(2500).from;
  const cases: [string, (doc: Text) => Text][] = [
    ["typed at the start", (doc) => doc.replace(0, 0, Text.of(["Z"]))],
    ["typed at the end", (doc) => doc.replace(doc.length, doc.length, Text.of(["end"]))],
    ["lines pasted in the middle", (doc) => doc.replace(middle, middle, Text.of(["a", "b", "", "c"]))],
    ["lines deleted across pieces", (doc) => doc.replace(doc.line(100).from, doc.line(4000).to, Text.of([""]))],
    ["two edits far apart", (doc) => doc.replace(10, 11, Text.of(["-"])).replace(doc.length - 5, doc.length - 5, Text.of(["+"]))],
    ["a pair replaced by one sharing its first half", (doc) => doc.replace(9, 11, Text.of(["\u{1F601}"]))],
    ["emptied", (doc) => doc.replace(0, doc.length, Text.of([""]))],
    ["nothing changed", (doc) => doc],
    ["the same text built afresh", () => Text.of([...lines])],
  ];
  for (const lineBreak of ["\n", "\r\n"]) {
    const before = new TextVersion(long, lineBreak);
    for (const [name, change] of cases) {
      const after = new TextVersion(change(long), lineBreak);
      const edit = editBetween(before, after);
      assert.ok(edit, `${name} ${JSON.stringify(lineBreak)}`);
      assert.equal(edit.length, written(before).length, name);
      assert.equal(applied(written(before), edit), written(after), `${name} ${JSON.stringify(lineBreak)}`);
      assert.ok(!/^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/.test(edit.insert), name);
    }
  }
});

test("no edit for another line break, an unknown version or a change longer than the limit", () => {
  const after = new TextVersion(long.replace(0, 0, Text.of(["Z"])), "\n");
  assert.equal(editBetween(new TextVersion(long, "\r\n"), after), null);
  assert.equal(editBetween({ doc: long, lineBreak: "\n" }, after), null);
  assert.equal(editBetween(undefined, after), null);
  assert.equal(editBetween(new TextVersion(long, "\n"), after, 0), null);
  // Texts of other pieces, different only at their far ends, are not read through.
  const many = Array.from({ length: 20_000 }, (_, n) => `${n} ${"y".repeat(80)}`);
  const other = new TextVersion(Text.of([...many.slice(0, -1), "changed"]), "\n");
  assert.equal(editBetween(new TextVersion(Text.of(many), "\n"), other), null);
});
