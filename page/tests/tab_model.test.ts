import assert from "node:assert/strict";
import { test } from "node:test";
import { isModified, isPristineUntitled, TabModel, untitledLabel } from "../src/tab_model";

function model(): TabModel {
  let n = 0;
  return new TabModel(() => `id${(n += 1)}`);
}

const file = { name: "notes.md", path: "/home/u/notes.md", text: "hello", encoding: "utf16-le-bom", revision: "1:2:3:4:5:6:7" };

test("untitled tabs take the lowest free number", () => {
  const tabs = model();
  const names = [tabs.addUntitled(), tabs.addUntitled(), tabs.addUntitled()].map((doc) => doc.name);
  assert.deepEqual(names, ["Untitled", "Untitled 2", "Untitled 3"]);
  tabs.close("id2");
  assert.equal(tabs.addUntitled().name, "Untitled 2");
  assert.equal(untitledLabel(1), "Untitled");
});

test("new tabs open right of the active one and become active", () => {
  const tabs = model();
  tabs.addUntitled();
  tabs.addUntitled();
  tabs.activate("id1");
  const opened = tabs.addOpened(file);
  assert.deepEqual(tabs.tabs.map((doc) => doc.id), ["id1", "id3", "id2"]);
  assert.equal(tabs.active, opened);
  assert.equal(opened.encoding, "utf16-le-bom");
  assert.equal(opened.originalEncoding, "utf16-le-bom");
  assert.equal(opened.original, "hello");
  assert.equal(tabs.findByPath("/home/u/notes.md"), opened);
});

test("closing the active tab activates the right neighbour, else the left one", () => {
  const tabs = model();
  for (let i = 0; i < 3; i += 1) tabs.addUntitled();
  tabs.activate("id2");
  assert.equal(tabs.close("id2")?.id, "id3");
  assert.equal(tabs.close("id3")?.id, "id1");
  assert.equal(tabs.close("id1"), null);
  assert.equal(tabs.tabs.length, 0);
});

test("closing another tab keeps the active one", () => {
  const tabs = model();
  tabs.addUntitled();
  tabs.addUntitled();
  assert.equal(tabs.close("id1")?.id, "id2");
  assert.equal(tabs.close("missing")?.id, "id2");
});

test("neighbour wraps around in both directions", () => {
  const tabs = model();
  for (let i = 0; i < 3; i += 1) tabs.addUntitled();
  assert.equal(tabs.neighbour(1)?.id, "id1");
  tabs.activate("id1");
  assert.equal(tabs.neighbour(-1)?.id, "id3");
  assert.equal(model().neighbour(1), null);
});

test("a saved tab becomes its file and keeps no untitled number", () => {
  const tabs = model();
  const doc = tabs.addUntitled();
  tabs.markSaved(doc.id, { path: "/tmp/a.txt", name: "a.txt", encoding: "windows-1252", revision: "r", text: "x" });
  assert.deepEqual(
    { path: doc.path, name: doc.name, encoding: doc.encoding, original: doc.originalEncoding, base: doc.original, n: doc.untitledNumber },
    { path: "/tmp/a.txt", name: "a.txt", encoding: "windows-1252", original: "windows-1252", base: "x", n: 0 },
  );
  assert.equal(tabs.addUntitled().name, "Untitled");
});

test("other paths leave out the tab itself and untitled tabs", () => {
  const tabs = model();
  const a = tabs.addOpened(file);
  tabs.addUntitled();
  const b = tabs.addOpened({ ...file, path: "/b" });
  assert.deepEqual(tabs.otherPaths(b.id), ["/home/u/notes.md"]);
  assert.deepEqual(tabs.otherPaths(a.id), ["/b"]);
});

test("modified: changed text, or a file that would be written in another encoding", () => {
  const tabs = model();
  const opened = tabs.addOpened(file);
  const untitled = tabs.addUntitled();
  const rows: [string, boolean, boolean][] = [
    ["opened, unchanged", true, false],
    ["opened, text changed", false, true],
  ];
  for (const [name, same, expected] of rows) assert.equal(isModified(opened, same), expected, name);
  opened.encoding = "utf8";
  assert.equal(isModified(opened, true), true, "opened, encoding changed");
  untitled.encoding = "iso-8859-1";
  assert.equal(isModified(untitled, true), false, "untitled, only the encoding chosen");
  assert.equal(isModified(untitled, false), true, "untitled, typed into");
});

test("only an empty untitled tab is pristine", () => {
  const tabs = model();
  const untitled = tabs.addUntitled();
  assert.equal(isPristineUntitled(untitled, ""), true);
  assert.equal(isPristineUntitled(untitled, "a"), false);
  assert.equal(isPristineUntitled(tabs.addOpened({ ...file, text: "" }), ""), false);
});
