import assert from "node:assert/strict";
import { test } from "node:test";
import { readSaveReply, saveRequest } from "../src/save_request";
import { TabModel } from "../src/tab_model";

function tabs() {
  let n = 0;
  const model = new TabModel(() => `id${(n += 1)}`);
  const untitled = model.addUntitled();
  const opened = model.addOpened({ name: "a.txt", path: "/d/a.txt", text: "base", encoding: "utf16-le-bom", revision: "r1" });
  return { untitled, opened };
}

test("saving a file sends its path, base text and both encodings", () => {
  const { opened } = tabs();
  opened.encoding = "utf8";
  assert.deepEqual(saveRequest(opened, "new text", ["/d/b.txt"], false), {
    action: "save",
    text: "new text",
    encoding: "utf8",
    originalEncoding: "utf16-le-bom",
    name: "a.txt",
    openPaths: ["/d/b.txt"],
    path: "/d/a.txt",
    original: "base",
  });
});

test("a file read with its digest is saved with the digest and revision in place of its base text", () => {
  const { opened } = tabs();
  opened.digest = "d1";
  const request = saveRequest(opened, "new text", [], false);
  assert.deepEqual([request["originalDigest"], request["originalRevision"]], ["d1", "r1"]);
  assert.equal("original" in request, false);
  opened.revision = null;
  assert.equal("originalRevision" in saveRequest(opened, "new text", [], false), false);
});

test("save as and untitled documents leave the path out, so the native side asks where", () => {
  const { untitled, opened } = tabs();
  for (const [name, request, key] of [
    ["save as", saveRequest(opened, "t", [], true), "/d/a.txt"],
    ["untitled", saveRequest(untitled, "t", [], false), untitled.id],
  ] as const) {
    assert.equal("path" in request, false, name);
    assert.equal("original" in request, false, name);
    // The Local History of the old key follows the document to its new file.
    assert.equal(request["historyKey"], key, name);
  }
  assert.equal("historyKey" in saveRequest(opened, "t", [], false), false);
  assert.equal(saveRequest(untitled, "t", [], false)["name"], "Untitled.txt");
  assert.equal(saveRequest(untitled, "t", [], false)["originalEncoding"], null);
});

test("the save reply: saved, overwrote, or cancelled", () => {
  assert.deepEqual(readSaveReply({ path: "/d/a.txt", name: "a.txt", encoding: "windows-1252", revision: "r2", digest: "d2" }, "utf8"), {
    kind: "saved",
    path: "/d/a.txt",
    name: "a.txt",
    encoding: "windows-1252",
    revision: "r2",
    digest: "d2",
    overwrote: false,
  });
  const overwrote = readSaveReply({ path: "/x", name: "x", encoding: "utf8", overwrote: true }, "utf8");
  assert.equal(overwrote.kind === "saved" && overwrote.overwrote && overwrote.revision === null, true);
  assert.equal(readSaveReply({ path: "/x", name: "x" }, "iso-8859-1").kind === "saved", true);
  for (const reply of [null, undefined, true, [], {}]) assert.deepEqual(readSaveReply(reply, "utf8"), { kind: "cancelled" }, String(reply));
});
