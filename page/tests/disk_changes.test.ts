import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import { DiskChanges, type DiskDocuments } from "../src/disk_changes/disk_changes";
import { readFileStates } from "../src/disk_changes/file_states";
import type { DocumentTab } from "../src/tab_model";
import { MessageCenter } from "../src/message_center";

function tab(id: string, path: string | null, revision: string | null = "r1"): DocumentTab {
  const name = path?.split("/").pop() ?? "Untitled";
  return { id, name, path, encoding: "utf8", originalEncoding: "utf8", original: "old", revision, untitledNumber: 0 };
}

function harness(docs: DocumentTab[], answer: (message: BridgeMessage) => unknown) {
  const sent: BridgeMessage[] = [];
  const texts = new Map(docs.map((doc) => [doc.id, "old"]));
  const saving = new Set<string>();
  const closed: string[] = [];
  const compared: string[][] = [];
  const timers: (() => void)[] = [];
  // The page's own message keeping: one message per document.
  const center = new MessageCenter();
  let front = docs[0]?.id ?? "";
  const documents: DiskDocuments = {
    openTabs: docs,
    isModified: (doc) => texts.get(doc.id) !== doc.original,
    isSaving: (id) => saving.has(id),
    textOf: (id) => texts.get(id) ?? "",
    reloadFromDisk: (doc, file) => {
      texts.set(doc.id, file.text);
      doc.original = file.text;
      doc.revision = file.revision;
    },
    closeTab: (id) => closed.push(id),
  };
  const disk = new DiskChanges({
    bridge: async (message) => {
      sent.push(message);
      return answer(message);
    },
    documents,
    say: (owner, message) => {
      front = owner;
      center.show(owner, message);
    },
    compare: (c) => compared.push([c.before, c.after]),
    later: (run) => timers.push(run),
  });
  // The message shown with a document (the one last spoken about unless named).
  const bar = (owner = front) => center.visible(owner)?.message ?? null;
  const choose = (label: string, owner = front) => {
    const choice = bar(owner)?.choices?.find((c) => c.label === label);
    assert.ok(choice, `the bar offers ${label}`);
    center.clear(owner);
    choice.run();
  };
  const dismiss = (owner = front) => center.dismiss(owner);
  return { disk, sent, texts, saving, closed, compared, timers, bar, choose, dismiss };
}

const present = (path: string, text: string, revision = "r2") => ({ path, state: "present", text, revision, encoding: "utf8" });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test("the watch list holds each open file once, sorted, and is sent only when it changes", () => {
  const docs = [tab("a", "/d/b.txt"), tab("b", "/d/a.txt"), tab("c", null), tab("d", "/d/b.txt")];
  const h = harness(docs, () => true);
  h.disk.syncWatchList();
  h.disk.syncWatchList();
  docs.push(tab("e", "/d/c.txt"));
  h.disk.syncWatchList();
  assert.deepEqual(
    h.sent.map((m) => m["paths"]),
    [
      ["/d/a.txt", "/d/b.txt"],
      ["/d/a.txt", "/d/b.txt", "/d/c.txt"],
    ],
  );
});

test("a clean tab takes the new text; a tab with edits is flagged and keeps its text", async () => {
  const clean = tab("a", "/d/clean.txt");
  const edited = tab("b", "/d/edited.txt");
  const h = harness([clean, edited], (m) =>
    (m["files"] as { path: string }[]).map((f) => present(f.path, `new ${f.path}`)),
  );
  h.texts.set("b", "mine");
  await h.disk.check();
  assert.deepEqual(h.sent[0]?.["files"], [
    { path: "/d/clean.txt", revision: "r1", encoding: "utf8" },
    { path: "/d/edited.txt", revision: "r1", encoding: "utf8" },
  ]);
  assert.equal(h.texts.get("a"), "new /d/clean.txt");
  assert.equal(clean.revision, "r2");
  assert.equal(h.texts.get("b"), "mine");
  assert.equal(h.bar()?.text, "edited.txt changed on disk");
  assert.deepEqual(h.bar()?.choices?.map((c) => c.label), ["Reload", "Keep Mine", "Compare"]);
  assert.equal(h.bar("a"), null, "the clean tab has no question");

  h.choose("Compare");
  assert.deepEqual(h.compared, [["new /d/edited.txt", "mine"]]);
  assert.equal(h.bar()?.text, "edited.txt changed on disk", "the question stays after comparing");
  h.choose("Keep Mine");
  assert.equal(h.texts.get("b"), "mine");
  assert.equal(edited.revision, "r2", "a later save does not ask again");
  assert.equal(h.bar(), null);
});

test("Reload on a flagged tab takes the file's text", async () => {
  const edited = tab("b", "/d/edited.txt");
  const h = harness([edited], () => [present("/d/edited.txt", "theirs")]);
  h.texts.set("b", "mine");
  await h.disk.check();
  h.choose("Reload");
  assert.equal(h.texts.get("b"), "theirs");
});

test("a deleted file asks Keep Open or Close, and is not asked about again once kept", async () => {
  const gone = tab("a", "/d/gone.txt");
  const other = tab("b", "/d/other.txt");
  const h = harness([gone, other], (m) => (m["files"] as { path: string }[]).map((f) => ({ path: f.path, state: "missing" })));
  await h.disk.check();
  assert.equal(h.bar("a")?.text, "gone.txt was deleted or moved");
  assert.equal(h.bar("b")?.text, "other.txt was deleted or moved", "each document has its own question");
  h.choose("Keep Open", "a");
  assert.equal(gone.revision, null);
  assert.equal(h.bar("a"), null);
  h.dismiss("b");
  await h.disk.check();
  assert.equal(h.bar("a"), null, "the kept tab is not asked about again");
  assert.equal(h.bar("b")?.text, "other.txt was deleted or moved", "a dismissed question is asked again");
  const asked = h.sent.length;
  await h.disk.check();
  assert.equal(h.sent.length, asked + 1);
  assert.equal(h.bar("b")?.text, "other.txt was deleted or moved");
  h.choose("Close", "b");
  assert.deepEqual(h.closed, ["b"]);
});

test("a document being saved is asked about after its save; 'retry' asks again shortly", async () => {
  const doc = tab("a", "/d/a.txt");
  let state = "retry";
  const h = harness([doc], () => [state === "retry" ? { path: "/d/a.txt", state } : present("/d/a.txt", "later")]);
  h.saving.add("a");
  await h.disk.check();
  assert.equal(h.sent.length, 0);
  h.saving.delete("a");
  h.disk.saveEnded();
  await settle();
  assert.equal(h.sent.length, 1);
  assert.equal(h.timers.length, 1);
  state = "present";
  h.timers[0]?.();
  await settle();
  assert.equal(h.texts.get("a"), "later");
});

test("saving over an outside change asks first: Overwrite, Compare, Cancel", async () => {
  const doc = tab("a", "/d/a.txt");
  let reply: unknown = [{ path: "/d/a.txt", state: "unchanged" }];
  const h = harness([doc], () => reply);
  assert.equal(await h.disk.confirmSave(doc, "mine"), true);
  assert.equal(h.bar(), null);

  reply = [present("/d/a.txt", "theirs")];
  let asked = h.disk.confirmSave(doc, "mine");
  await settle();
  assert.deepEqual(h.bar()?.choices?.map((c) => c.label), ["Overwrite", "Compare", "Cancel"]);
  h.choose("Compare");
  assert.deepEqual(h.compared, [["theirs", "mine"]]);
  h.choose("Overwrite");
  assert.equal(await asked, true);

  asked = h.disk.confirmSave(doc, "mine");
  await settle();
  h.choose("Cancel");
  assert.equal(await asked, false);

  asked = h.disk.confirmSave(doc, "mine");
  await settle();
  h.dismiss();
  assert.equal(await asked, false, "dismissing the question does not save");

  asked = h.disk.confirmSave(doc, "mine");
  await settle();
  const refused = h.disk.confirmSave(doc, "again");
  await settle();
  assert.equal(await asked, false, "a question replaced by another is answered no");
  h.choose("Overwrite");
  assert.equal(await refused, true);
});

test("inspectFiles rows that do not read as a state are left out", () => {
  assert.deepEqual(
    readFileStates([
      { path: "/a", state: "unchanged" },
      { path: "/b", state: "present", text: "t" },
      { path: "/c", state: "present", text: "t", revision: "r" },
      { state: "missing" },
      "x",
    ]),
    [
      { path: "/a", state: "unchanged" },
      { path: "/c", state: "present", text: "t", revision: "r", encoding: null },
    ],
  );
  assert.deepEqual(readFileStates({}), []);
});
