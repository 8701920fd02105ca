import assert from "node:assert/strict";
import { test } from "node:test";
import { imageNotEditableText } from "../src/messages";
import { readOpenReply, readOpenRow } from "../src/open_rows";

test("a text row becomes a file with its encoding and revision", () => {
  const row = { name: "a.txt", path: "/d/a.txt", text: "hi", encoding: "windows-1252", revision: "1:2:3:4:5:6:7", digest: "d", imageCards: [] };
  assert.deepEqual(readOpenRow(row), {
    kind: "file",
    file: { name: "a.txt", path: "/d/a.txt", text: "hi", encoding: "windows-1252", revision: "1:2:3:4:5:6:7", digest: "d" },
    parts: null,
    line: null,
  });
});

test("a row handed over with a line keeps a whole line number from 1 on, nothing else", () => {
  const row = { name: "a.c", path: "/d/a.c", text: "x", encoding: "utf8" };
  for (const [line, kept] of [[12, 12], [1, 1], [0, null], [-3, null], [2.5, null], ["7", null]] as const) {
    const outcome = readOpenRow({ ...row, line });
    assert.equal(outcome.kind === "file" ? outcome.line : "not a file", kept, `line ${String(line)}`);
  }
});

test("a long table's row opens for the grid without a text", () => {
  const row = { name: "big.csv", path: "/d/big.csv", encoding: "utf8", gridOnly: true, bytes: 9e8, revision: "r", line: 3 };
  assert.deepEqual(readOpenRow(row), {
    kind: "file",
    file: { name: "big.csv", path: "/d/big.csv", text: "", encoding: "utf8", revision: "r", digest: null, gridOnly: true },
    parts: null,
    line: 3,
  });
});

test("a long text's row names its parts instead of the text", () => {
  const row = { name: "big", path: "/big", encoding: "utf8", textParts: { id: "out-3", count: 12 } };
  assert.deepEqual(readOpenRow(row), {
    kind: "file",
    file: { name: "big", path: "/big", text: "", encoding: "utf8", revision: null, digest: null },
    parts: { id: "out-3", count: 12 },
    line: null,
  });
  assert.equal(readOpenRow({ ...row, textParts: { id: 3, count: 1 } }).kind, "refused");
});

test("a row without revision or a known encoding still opens", () => {
  const outcome = readOpenRow({ name: "b", path: "/b", text: "", encoding: "utf-7" });
  assert.deepEqual(outcome, {
    kind: "file",
    file: { name: "b", path: "/b", text: "", encoding: "utf8", revision: null, digest: null },
    parts: null,
    line: null,
  });
});

test("refused rows carry the file name and the native sentence", () => {
  const rows: [string, unknown, string][] = [
    [
      "binary file",
      { name: "x.bin", error: "This file contains binary data and cannot be opened as text." },
      "x.bin: This file contains binary data and cannot be opened as text.",
    ],
    [
      "folder",
      { name: "src", error: "This is a folder. Open a text or source-code file inside it." },
      "src: This is a folder. Open a text or source-code file inside it.",
    ],
    ["image", { name: "p.png", path: "/p.png", text: "", encoding: "utf8", imageDataUrl: "data:image/png;base64,AA==", imageBytes: 1 }, imageNotEditableText("p.png")],
    ["not an object", "oops", "The file could not be opened."],
    ["no text", { name: "n", path: "/n" }, "n: The file could not be opened."],
  ];
  for (const [name, row, message] of rows) assert.deepEqual(readOpenRow(row), { kind: "refused", message }, name);
});

test("a reply keeps the order of its rows; a non-list opens nothing", () => {
  const reply = [
    { name: "1", path: "/1", text: "a", encoding: "utf8" },
    { name: "2", error: "This is not a regular file." },
    { name: "3", path: "/3", text: "c", encoding: "utf8" },
  ];
  assert.deepEqual(readOpenReply(reply).map((outcome) => outcome.kind), ["file", "refused", "file"]);
  assert.deepEqual(readOpenReply(null), []);
  assert.deepEqual(readOpenReply({}), []);
});
