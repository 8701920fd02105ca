import assert from "node:assert/strict";
import { test } from "node:test";
import { lineBreakLabel, lineBreakOf, longestLine } from "../src/line_breaks";
import { openFailedText, overwroteText } from "../src/messages";
import { titleText } from "../src/title";

test("title text names the document and marks unsaved changes", () => {
  assert.equal(titleText("notes.md", false), "notes.md \u2014 Glyphwick++");
  assert.equal(titleText("notes.md", true), "\u25CF notes.md \u2014 Glyphwick++");
  assert.equal(titleText(null, true), "Glyphwick++");
});

test("the line break is kept only when every break uses it", () => {
  const rows: [string, string, string][] = [
    ["no breaks", "abc", "LF"],
    ["LF", "a\nb\n", "LF"],
    ["CRLF", "a\r\nb\r\n", "CRLF"],
    ["CR", "a\rb", "CR"],
    ["CRLF mixed with LF", "a\r\nb\nc", "LF"],
    ["CR mixed with CRLF", "a\rb\r\nc", "LF"],
    ["trailing CR", "a\r", "CR"],
  ];
  for (const [name, text, expected] of rows) assert.equal(lineBreakLabel(lineBreakOf(text)), expected, name);
});

test("the longest line counts every kind of line break as an end", () => {
  const rows: [string, number][] = [
    ["", 0],
    ["abc", 3],
    ["ab\nabcd\na", 4],
    ["abcd\r\nab\r\n", 4],
    ["a\rabcde\nabc", 5],
    ["abcdef\rab\nabcd", 6],
    ["ab\nabcdefg\rabc\rabcd\nx\r", 7],
    ["\r\n\n\r", 0],
  ];
  for (const [text, expected] of rows) assert.equal(longestLine(text), expected, JSON.stringify(text));
});

test("messages keep the native sentence whole", () => {
  assert.equal(openFailedText("a.bin", "This file contains binary data and cannot be opened as text."), "a.bin: This file contains binary data and cannot be opened as text.");
  assert.equal(openFailedText("", "Oops."), "Oops.");
  assert.match(overwroteText("a.txt"), /^a\.txt had changed on disk/);
});

test("the editor gives back every text exactly as it was loaded", async () => {
  const { EditorState } = await import("@codemirror/state");
  for (const text of ["", "a\nb", "a\r\nb\r\n", "a\rb", "a\r\nb\nc\rd", "\r\n\n\r", "x\u2028y\u0085z"]) {
    const state = EditorState.create({ doc: text, extensions: EditorState.lineSeparator.of(lineBreakOf(text)) });
    assert.equal(state.sliceDoc(), text, JSON.stringify(text));
  }
});
