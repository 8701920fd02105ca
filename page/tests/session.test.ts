import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import { buildUpdate, readRestoredSession, type RestoredSession, type SessionDocument } from "../src/session/session_codec";
import { Text } from "@codemirror/state";
import { editBetween, type TextEdit, TextVersion } from "../src/session/text_edits";
import { partLength } from "../src/text_transfer";
import { SessionKeeper, type SessionPage, sessionDroppedText, sessionSaveFailedText } from "../src/session/session_keeper";
import type { DocumentTab } from "../src/tab_model";

const tab = (id: string, original = "", path: string | null = null): DocumentTab => ({
  id,
  name: `${id}.txt`,
  path,
  encoding: "utf8",
  originalEncoding: path ? "utf8" : null,
  original,
  revision: null,
  untitledNumber: 0,
});

class FakePage implements SessionPage {
  docs: SessionDocument[] = [];
  wordWrap = false;
  active: string | null = null;
  restored: RestoredSession | null = null;
  documents() {
    return this.docs.map((d) => ({ ...d }));
  }
  activeId() {
    return this.active;
  }
  restore(session: RestoredSession) {
    this.restored = session;
    this.docs = session.docs.map((d) => ({ tab: d.tab, text: d.text }));
    this.active = session.active;
  }
  addTransferred(session: RestoredSession) {
    for (const d of session.docs) this.docs.push({ tab: d.tab, text: d.text });
    return session.docs.map((d) => d.tab.id);
  }
  windowKeys() {
    return { wordWrap: this.wordWrap };
  }
  restoreWindow(keys: Record<string, unknown>) {
    this.wordWrap = keys["wordWrap"] === true;
  }
  removeMoved(id: string) {
    this.docs = this.docs.filter((d) => d.tab.id !== id);
  }
  saving: Promise<void> | null = null;
  fileSavesRunning() {
    return this.saving;
  }
  type(id: string, text: string) {
    const doc = this.docs.find((d) => d.tab.id === id);
    if (doc) doc.text = text;
  }
}

// Timers run only when the test says so.
class FakeTimer {
  waiting: (() => void)[] = [];
  start(run: () => void) {
    this.waiting.push(run);
    return run;
  }
  stop(handle: unknown) {
    this.waiting = this.waiting.filter((run) => run !== handle);
  }
  fire() {
    const runs = this.waiting;
    this.waiting = [];
    for (const run of runs) run();
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function harness(stored: unknown, answer: (m: BridgeMessage) => unknown = () => true) {
  const sent: BridgeMessage[] = [];
  const reports: string[] = [];
  const page = new FakePage();
  const timer = new FakeTimer();
  let n = 0;
  const keeper = new SessionKeeper(
    async (message) => {
      sent.push(message);
      if (message.action === "restore") return JSON.stringify(stored);
      const result = await answer(message);
      if (result instanceof Error) throw result;
      return result;
    },
    page,
    () => `new${(n += 1)}`,
    (text) => reports.push(text),
    timer,
  );
  const persisted = () => sent.filter((m) => m.action === "persistDelta").map((m) => JSON.parse(m.session as string));
  return { keeper, page, timer, sent, reports, persisted };
}

const stored = {
  docs: [
    { id: "a", name: "a.txt", path: "/d/a.txt", text: "alpha", original: "alpha", sealedImageCards: "S", mine: 1 },
    { id: "b", name: "b.txt", text: "beta", original: "" },
  ],
  active: "b",
  wordWrap: true,
};

test("restore gives the page its documents, then one save without content tells the native side the ids", async () => {
  const h = harness(stored);
  await h.keeper.restore();
  assert.deepEqual(h.page.docs.map((d) => [d.tab.id, d.text, d.tab.original]), [["a", "alpha", "alpha"], ["b", "beta", ""]]);
  assert.equal(h.page.active, "b");
  h.timer.fire();
  await settle();
  const [first] = h.persisted();
  assert.equal(first.wordWrap, true);
  assert.equal(first.active, "b");
  for (const entry of first.docs) for (const key of ["text", "original", "sealedImageCards"]) assert.ok(!(key in entry), key);
  assert.equal(first.docs[0].mine, 1);
  assert.deepEqual(h.sent.at(-1)?.changedDocumentIds, []);
  // Nothing changed since: no further save.
  h.keeper.changed();
  h.timer.fire();
  await settle();
  assert.equal(h.persisted().length, 1);
});

test("the window's word wrap is restored and saved as the session's wordWrap", async () => {
  for (const [storedWrap, shown] of [[true, true], [false, false], [undefined, false], ["yes", false]] as const) {
    const h = harness({ ...stored, wordWrap: storedWrap });
    await h.keeper.restore();
    assert.equal(h.page.wordWrap, shown, `stored ${String(storedWrap)}`);
    h.page.wordWrap = !shown;
    h.keeper.changed();
    h.timer.fire();
    await settle();
    assert.equal(h.persisted().at(-1).wordWrap, !shown);
  }
});

test("a typed change sends that document's content and names it for the history", async () => {
  const h = harness(stored);
  await h.keeper.restore();
  h.page.type("b", "beta!");
  assert.equal(await h.keeper.flush(), true);
  const last = h.persisted().at(-1);
  assert.equal(last.docs[1].text, "beta!");
  assert.equal(last.docs[1].original, "");
  assert.ok(!("text" in last.docs[0]));
  assert.deepEqual(h.sent.at(-1)?.changedDocumentIds, ["b"]);
});

test("flush resolves only after the native reply and rejects when the save fails, said once", async () => {
  let release: (value: unknown) => void = () => {};
  let failing = false;
  const h = harness(stored, () => (failing ? new Error("The disk is full.") : new Promise((resolve) => (release = resolve))));
  await h.keeper.restore();
  h.page.type("a", "changed");
  let done = false;
  const flushing = h.keeper.flush().then(() => (done = true));
  await settle();
  assert.equal(done, false);
  release(true);
  await flushing;
  assert.equal(done, true);

  failing = true;
  h.page.type("a", "again");
  await assert.rejects(h.keeper.flush(), /The disk is full\./);
  await assert.rejects(h.keeper.flush(), /The disk is full\./);
  assert.deepEqual(h.reports, [sessionSaveFailedText("The disk is full.")]);
  // The failed content is sent again once saves work.
  failing = false;
  const next = h.keeper.flush();
  release(true);
  await next;
  assert.equal(h.persisted().at(-1).docs[0].text, "again");
});

test("a session save waits for a running file save and then sends the text as it is", async () => {
  const h = harness(stored);
  await h.keeper.restore();
  await settle();
  const before = h.persisted().length;
  let saved: () => void = () => {};
  h.page.saving = new Promise((resolve) => (saved = resolve));
  h.page.type("a", "typed during the save");
  h.keeper.changed();
  h.timer.fire();
  await settle();
  assert.equal(h.persisted().length, before);
  h.page.type("a", "typed during the save, and more");
  h.page.saving = null;
  saved();
  await settle();
  await settle();
  assert.equal(h.persisted().length, before + 1);
  assert.equal(h.persisted().at(-1).docs[0].text, "typed during the save, and more");
});

test("nothing is saved before the stored session was read", async () => {
  const h = harness(null, () => true);
  const failing = new SessionKeeper(
    async () => {
      throw new Error("The session data is damaged or not in the expected format.");
    },
    h.page,
    () => "x",
    () => {},
    h.timer,
  );
  await assert.rejects(failing.restore());
  failing.changed();
  assert.equal(h.timer.waiting.length, 0);
  assert.equal(await failing.flush(), true);
  assert.equal(h.sent.length, 0);
});

test("tabs handed over are taken and saved with their content", async () => {
  const h = harness(stored, (m) => (m.action === "transferredTabs" ? [{ id: "t", name: "t.txt", text: "moved", original: "moved" }] : true));
  await h.keeper.restore();
  await h.keeper.takeTransferred();
  const last = h.persisted().at(-1);
  assert.deepEqual(last.docs.map((d: { id: string }) => d.id), ["a", "b", "t"]);
  assert.equal(last.docs[2].text, "moved");
});

test("a moved tab goes with its edits after a flush; the window session goes in full; a refusal keeps it", async () => {
  let refuse = false;
  const h = harness(stored, (m) => (m.action === "moveTabToWindow" && refuse ? new Error("This file is already open in that window.") : true));
  await h.keeper.restore();
  h.page.type("a", "alpha edited");
  h.keeper.changed();
  refuse = true;
  await assert.rejects(h.keeper.moveTab("a", "W2"), /already open/);
  assert.deepEqual(h.page.docs.map((d) => d.tab.id), ["a", "b"]);
  // The edit was saved before the move was asked for.
  assert.equal(h.sent.at(-2)?.action, "persistDelta");
  refuse = false;
  await h.keeper.moveTab("a", "W2");
  const move = h.sent.at(-1) as BridgeMessage;
  assert.equal(move.targetWindow, "W2");
  assert.deepEqual(move.document, {
    id: "a",
    name: "a.txt",
    path: "/d/a.txt",
    encoding: "utf8",
    originalEncoding: "utf8",
    revision: null,
    untitledNumber: 0,
    mine: 1,
    text: "alpha edited",
    original: "alpha",
    sealedImageCards: "S",
  });
  const rest = JSON.parse(move.session as string);
  assert.deepEqual(rest.docs.map((d: { id: string; text: string }) => [d.id, d.text]), [["b", "beta"]]);
  assert.equal(rest.active, "b");
  assert.equal(rest.wordWrap, true);
  assert.deepEqual(h.page.docs.map((d) => d.tab.id), ["b"]);
  // The native side holds the rest in full now: nothing is sent again.
  const count = h.sent.length;
  await h.keeper.flush();
  assert.equal(h.sent.length, count);
  // Out into a new window: no target named.
  await h.keeper.moveTab("b", null);
  assert.ok(!("targetWindow" in (h.sent.at(-1) as BridgeMessage)));
});

test("the other windows are read from the native list, odd rows left out", async () => {
  const h = harness(stored, (m) => (m.action === "editorWindows" ? [{ id: "W2", title: "Two" }, { id: 3 }, null] : true));
  assert.deepEqual(await h.keeper.otherWindows(), [{ id: "W2", title: "Two" }]);
});

test("restored entries: missing or repeated ids get new ones, entries without text are dropped and said", async () => {
  const h = harness({ docs: [{ text: "no id" }, { id: "x", text: "1" }, { id: "x", text: "2" }, { id: "y" }, 7], active: "gone" });
  await h.keeper.restore();
  assert.deepEqual(h.page.docs.map((d) => [d.tab.id, d.text]), [["new1", "no id"], ["x", "1"], ["new2", "2"]]);
  assert.equal(h.page.active, "new2");
  assert.deepEqual(h.reports, [sessionDroppedText(2)]);
});

test("a long document's session text goes in parts; a saved one's base is not sent again", async () => {
  const long = "z".repeat(partLength + 1);
  const parts: string[] = [];
  const h = harness({ docs: [{ id: "a", name: "a.txt", path: "/d/a.txt", text: "x", original: "x" }] }, (m) => {
    if (m.action === "putTextPart") parts.push(m["text"] as string);
    return true;
  });
  await h.keeper.restore();
  h.page.type("a", long);
  h.page.docs[0]!.tab.original = long;
  await h.keeper.flush();
  const sent = h.sent.filter((m) => m.action === "persistDelta").at(-1)!;
  assert.equal("session" in sent, false);
  assert.equal((sent["sessionParts"] as { count: number }).count, parts.length);
  const session = JSON.parse(parts.join(""));
  assert.equal(session.docs[0].text, long);
  assert.equal(session.docs[0].originalSameAsText, true);
  assert.equal("original" in session.docs[0], false);
});

test("a table shown only as a grid stays so through the session", () => {
  const grid = { ...tab("g", "", "/d/big.csv"), gridOnly: true };
  const saved = buildUpdate([{ tab: grid, text: "" }, { tab: tab("a", "", "/d/a.csv"), text: "" }], "g", {}, new Map(), new Map());
  const restored = readRestoredSession(JSON.stringify(saved.session), () => "n");
  assert.deepEqual(restored.docs.map((d) => d.tab.gridOnly === true), [true, false]);
  assert.deepEqual(restored.docs.map((d) => d.extras), [{}, {}]);
});

test("buildUpdate carries the content of changed documents only", () => {
  const docs: SessionDocument[] = [{ tab: tab("a", "o", "/a"), text: "t" }];
  const first = buildUpdate(docs, "a", {}, new Map(), new Map());
  assert.deepEqual(first.changed, ["a"]);
  assert.equal(first.session.docs[0]?.text, "t");
  const second = buildUpdate(docs, "a", {}, new Map(), first.marks);
  assert.deepEqual(second.changed, []);
  assert.ok(!("text" in (second.session.docs[0] ?? {})));
  assert.equal(readRestoredSession(JSON.stringify({ docs: [] }), () => "n").docs.length, 0);
});

test("a document's shown image cards replace the restored ones; none left drops the key", () => {
  const card = { id: "c", position: 0, src: "data:image/png;base64,AAAA", width: 10 };
  const restored = new Map([["a", { imageCards: [{ ...card, id: "old" }], sealedImageCards: "s" }]]);
  const entry = (imageCards: unknown[] | undefined) =>
    buildUpdate([{ tab: tab("a"), text: "t", imageCards }], "a", {}, restored, new Map()).session.docs[0] ?? {};
  assert.deepEqual(entry(undefined)["imageCards"], [{ ...card, id: "old" }]);
  assert.deepEqual(entry([card])["imageCards"], [card]);
  assert.ok(!("imageCards" in entry([])));
  assert.equal(entry([])["sealedImageCards"], "s");
  const marks = buildUpdate([{ tab: tab("a"), text: "t", imageCards: [card] }], "a", {}, restored, new Map()).marks;
  const moved = buildUpdate([{ tab: tab("a"), text: "t", imageCards: [{ ...card, width: 20 }] }], "a", {}, restored, marks);
  assert.deepEqual(moved.changed, ["a"], "a resized card is a content change");
});

test("a versioned text is read only when it changed and goes as an edit of what the native side holds", async () => {
  let failing = false;
  const h = harness({ docs: [{ id: "a", name: "a.txt", path: "/d/a.txt", text: "one\ntwo", original: "one\ntwo" }] }, () =>
    failing ? new Error("disk full") : true,
  );
  await h.keeper.restore();
  // As the page gives them: the text is read only through the getter.
  h.page.documents = () => [...h.page.docs];
  const tab = h.page.docs[0]!.tab;
  let reads = 0;
  let doc = Text.of(["one", "two"]);
  const show = (next: Text) => {
    doc = next;
    const version = new TextVersion(next, "\n");
    h.page.docs[0] = {
      tab,
      source: { version, editSince: (since) => editBetween(since, version) },
      get text() {
        reads += 1;
        return next.toString();
      },
    };
  };
  const lastEntry = () => h.persisted().at(-1).docs[0];
  show(doc);
  await h.keeper.flush();
  assert.equal(reads, 1, "compared once with the restored text");
  assert.ok(!("text" in lastEntry()) && !("textEdit" in lastEntry()));
  h.page.wordWrap = true;
  await h.keeper.flush();
  assert.equal(reads, 1, "the same version is not read again");

  show(doc.replace(3, 3, Text.of(["!"])));
  await h.keeper.flush();
  assert.deepEqual(lastEntry().textEdit, { from: 3, to: 3, insert: "!", length: 7 });
  for (const key of ["text", "original", "originalSameAsText"]) assert.ok(!(key in lastEntry()), key);
  assert.deepEqual(h.sent.at(-1)?.changedDocumentIds, ["a"]);

  // Saved as shown: the edit also renews the base.
  show(doc.replace(4, 4, Text.of(["?"])));
  tab.original = "one!?\ntwo";
  await h.keeper.flush();
  assert.deepEqual(lastEntry().textEdit, { from: 4, to: 4, insert: "?", length: 8 });
  assert.equal(lastEntry().originalSameAsText, true);

  // After a failed save the native side's copy is not known: the text goes whole.
  failing = true;
  show(doc.replace(0, 0, Text.of(["Z"])));
  await assert.rejects(h.keeper.flush());
  failing = false;
  await h.keeper.flush();
  assert.equal(lastEntry().text, "Zone!?\ntwo");
  assert.ok(!("textEdit" in lastEntry()));

  // A file save names the held text by the session version it was sent with and the edit since;
  // while a session save is on its way, the version on its way too, which the native side may
  // have taken by then. Each edit makes its version's text into the text now.
  const held = h.sent.at(-1)?.sessionVersion as string;
  const heldText = doc.toString();
  show(doc.replace(0, 0, Text.of(["#"])));
  assert.deepEqual(h.keeper.editsSinceSaved("a"), { [held]: { from: 0, to: 0, insert: "#", length: 10 } });
  const flushing = h.keeper.flush();
  const next = h.sent.at(-1)?.sessionVersion as string;
  assert.notEqual(next, held);
  const nextText = doc.toString();
  show(doc.replace(doc.length, doc.length, Text.of(["."])));
  const applied = (text: string, edit?: TextEdit) => edit && edit.length === text.length && text.slice(0, edit.from) + edit.insert + text.slice(edit.to);
  const during = h.keeper.editsSinceSaved("a");
  assert.deepEqual(Object.keys(during).sort(), [held, next].sort());
  assert.equal(applied(heldText, during[held]), doc.toString());
  assert.equal(applied(nextText, during[next]), doc.toString());
  await flushing;
  assert.deepEqual(h.keeper.editsSinceSaved("a"), { [next]: { from: 11, to: 11, insert: ".", length: 11 } });
  // After one that failed the text is not known by any version: the next save sends it whole.
  failing = true;
  show(doc.replace(0, 0, Text.of(["%"])));
  await assert.rejects(h.keeper.flush());
  failing = false;
  assert.deepEqual(h.keeper.editsSinceSaved("a"), {});
  assert.deepEqual(h.keeper.editsSinceSaved("nobody"), {});
});

test("a document saved and typed on since sends its new base as a second edit of the held text", async () => {
  const h = harness({ docs: [{ id: "a", name: "a.txt", path: "/d/a.txt", text: "one\ntwo", original: "one\ntwo" }] });
  await h.keeper.restore();
  h.page.documents = () => [...h.page.docs];
  const tab = h.page.docs[0]!.tab;
  let reads = 0;
  const show = (next: Text, originalVersion?: TextVersion) => {
    const version = new TextVersion(next, "\n");
    h.page.docs[0] = {
      tab,
      source: { version, editSince: (since) => editBetween(since, version) },
      ...(originalVersion ? { originalVersion } : {}),
      get text() {
        reads += 1;
        return next.toString();
      },
    };
    return version;
  };
  const lastEntry = () => h.persisted().at(-1).docs[0];
  show(Text.of(["one", "two"]));
  await h.keeper.flush();
  reads = 0;

  // Saved with "!" added, then "Q" typed during the save.
  const saved = Text.of(["one!", "two"]);
  const savedVersion = new TextVersion(saved, "\n");
  tab.original = "one!\ntwo";
  show(saved.replace(0, 0, Text.of(["Q"])), savedVersion);
  await h.keeper.flush();
  assert.deepEqual(lastEntry().textEdit, { from: 0, to: 3, insert: "Qone!", length: 7 });
  assert.deepEqual(lastEntry().originalEdit, { from: 3, to: 3, insert: "!", length: 7 });
  for (const key of ["text", "original", "originalSameAsText"]) assert.ok(!(key in lastEntry()), key);
  assert.equal(reads, 0, "neither text is written out");

  // Saved as shown, nothing typed since: the base is the text, known by its version alone.
  const shown = Text.of(["Qone!", "two?"]);
  const shownVersion = new TextVersion(shown, "\n");
  tab.original = "Qone!\ntwo?";
  h.page.docs[0] = { ...h.page.docs[0]!, source: { version: shownVersion, editSince: (since) => editBetween(since, shownVersion) }, originalVersion: shownVersion };
  await h.keeper.flush();
  assert.deepEqual(lastEntry().textEdit, { from: 9, to: 9, insert: "?", length: 9 });
  assert.equal(lastEntry().originalSameAsText, true);
});
