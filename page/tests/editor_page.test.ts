import assert from "node:assert/strict";
import { test } from "node:test";
import type { Bridge, BridgeMessage } from "../src/bridge";
import { BridgeUnavailableError } from "../src/bridge";
import type { CursorPlace, DocumentShape } from "../src/editor_host";
import { type DocumentEditor, EditorPage, type PageParts } from "../src/editor_page";
import { bridgeUnavailableText, overwroteText, sessionTextUnknownText, unsavedChangesText } from "../src/messages";
import { partLength } from "../src/text_transfer";
import type { MessageChoice, MessageKind } from "../src/ui/message_bar";

class FakeEditor implements DocumentEditor {
  texts = new Map<string, string>();
  bases = new Map<string, string>();
  shown: string | null = null;
  findOpened = 0;
  names = new Map<string, string>();
  add(id: string, text: string, name: string) {
    this.names.set(id, name);
    this.texts.set(id, text);
    this.bases.set(id, text);
  }
  remove(id: string) {
    this.texts.delete(id);
  }
  show(id: string) {
    this.shown = id;
  }
  text(id: string) {
    return this.texts.get(id) ?? "";
  }
  matchesBase(id: string) {
    return this.texts.get(id) === this.bases.get(id);
  }
  setBase(id: string, text: string) {
    this.bases.set(id, text);
  }
  rename(id: string, name: string) {
    this.names.set(id, name);
  }
  reload(id: string, text: string) {
    this.texts.set(id, text);
    this.bases.set(id, text);
  }
  cursor(): CursorPlace {
    return { line: 1, column: 1, selected: 0, cursors: 0 };
  }
  shape(): DocumentShape {
    return { language: "plain", indentation: { tabs: false, width: 4 }, lineBreak: "\n" };
  }
  focus() {}
  find() {
    this.findOpened += 1;
  }
  lines: [string | null, number][] = [];
  goToLine(line: number) {
    this.lines.push([this.shown, line]);
  }
  onType: () => void = () => {};
  // Typing, as the real editor reports it to the page.
  type(text: string) {
    if (this.shown) this.texts.set(this.shown, text);
    this.onType();
  }
}

interface Shown {
  kind: MessageKind;
  text: string;
  choices: MessageChoice[];
}

function harness(answer: (message: BridgeMessage) => unknown, editor = new FakeEditor()) {
  const sent: BridgeMessage[] = [];
  const bridge: Bridge = async (message) => {
    sent.push(message);
    const result = answer(message);
    if (result instanceof Error) throw result;
    return result;
  };
  const view = {
    title: "",
    message: null as Shown | null,
    status: { path: null as string | null, encoding: "" },
    progress: [] as (string | null)[],
  };
  const parts: PageParts = {
    titleStrip: { setTitle: (text) => (view.title = text) },
    tabBar: { render: () => {} },
    messageBar: {
      show: (kind, text, choices = []) => (view.message = { kind, text, choices }),
      hide: () => (view.message = null),
    },
    statusLine: {
      showCursor: () => {},
      showShape: () => {},
      showProgress: (text) => view.progress.push(text),
      showDocument: (path, encoding) => (view.status = { path, encoding }),
    },
  };
  let n = 0;
  const page = new EditorPage(bridge, editor, parts, () => `id${(n += 1)}`);
  editor.onType = () => page.noteEditorChange(true);
  return { page, editor, view, sent };
}

const textRow = (name: string, text = "hello", encoding = "utf8") => ({ name, path: `/d/${name}`, text, encoding, revision: "r1" });
const binary = "This file contains binary data and cannot be opened as text.";

test("a new page shows one untitled document in UTF-8", () => {
  const { page, view } = harness(() => []);
  assert.deepEqual(page.openTabs.map((doc) => doc.name), ["Untitled"]);
  assert.equal(view.title, "Untitled \u2014 Glyphwick++");
  assert.deepEqual(view.status, { path: null, encoding: "utf8" });
});

test("pending files replace the empty untitled tab; a refused file is reported by name", async () => {
  const { page, view, sent } = harness(() => [textRow("a.txt"), { name: "x.bin", error: binary }, textRow("b.txt", "b", "windows-1252")]);
  await page.openPending();
  assert.deepEqual(sent, [{ action: "pendingFiles" }]);
  assert.deepEqual(page.openTabs.map((doc) => doc.name), ["a.txt", "b.txt"]);
  assert.equal(page.activeTab?.name, "b.txt");
  assert.deepEqual(view.status, { path: "/d/b.txt", encoding: "windows-1252" });
  assert.deepEqual(view.message && [view.message.kind, view.message.text], ["error", `x.bin: ${binary}`]);
});

test("a file that is already open is shown, not opened twice; a typed-in untitled tab stays", async () => {
  const { page, editor } = harness(() => [textRow("a.txt")]);
  editor.type("draft");
  await page.openPending();
  await page.openPending();
  assert.deepEqual(page.openTabs.map((doc) => doc.name), ["Untitled", "a.txt"]);
  page.activate("id1");
  await page.openPending();
  assert.equal(page.activeTab?.name, "a.txt");
});

test("a file handed over with a line shows that line, also when it is already open", async () => {
  let rows: unknown[] = [{ ...textRow("a.c"), line: 30 }, textRow("b.c")];
  const { page, editor } = harness(() => rows);
  await page.openPending();
  assert.deepEqual(editor.lines, [], "the line belongs to a.c, which is not the one shown");
  rows = [textRow("b.c"), { ...textRow("a.c"), line: 7 }];
  await page.openPending();
  assert.equal(page.activeTab?.name, "a.c");
  assert.deepEqual(editor.lines, [[page.activeTab?.id, 7]]);
});

test("open sends the chosen encoding, or null to detect it", async () => {
  const { page, sent } = harness(() => []);
  await page.open("windows-1252");
  await page.open(null);
  assert.deepEqual(sent, [
    { action: "open", encoding: "windows-1252" },
    { action: "open", encoding: null },
  ]);
});

test("a long table opens for the grid without text and is never saved as text", async () => {
  const { page, sent, view } = harness(() => [{ name: "big.csv", path: "/d/big.csv", encoding: "utf8", gridOnly: true, revision: "r1" }]);
  await page.openPending();
  const doc = page.activeTab!;
  assert.equal(doc.gridOnly, true);
  assert.equal(page.textOf(doc.id), "");
  assert.equal(await page.save(false), false);
  assert.equal(sent.length, 1, "no save was asked for");
  assert.match(view.message?.text ?? "", /^big\.csv is too long to edit as text/);
});

test("saving an edited file sends its base text and takes the reply", async () => {
  let reply: unknown = [textRow("a.txt", "old", "utf16-le-bom")];
  const { page, editor, view, sent } = harness(() => reply);
  await page.openPending();
  editor.type("new");
  const doc = page.activeTab!;
  assert.equal(page.isModified(doc), true);
  assert.match(view.title, /^\u25CF a\.txt/);
  reply = { path: "/d/a.txt", name: "a.txt", encoding: "utf16-le-bom", revision: "r2" };
  assert.equal(await page.save(false), true);
  const request = sent[1]!;
  assert.deepEqual(
    [request["text"], request["path"], request["original"], request["encoding"], request["originalEncoding"]],
    ["new", "/d/a.txt", "old", "utf16-le-bom", "utf16-le-bom"],
  );
  assert.equal(page.isModified(doc), false);
  assert.equal(doc.original, "new");
  assert.equal(doc.revision, "r2");
  assert.equal(view.message, null);
});

test("a save over outside changes is written but told to the user", async () => {
  let reply: unknown = [textRow("a.txt")];
  const { page, editor, view } = harness(() => reply);
  await page.openPending();
  editor.type("mine");
  reply = { path: "/d/a.txt", name: "a.txt", encoding: "utf8", revision: "r3", overwrote: true };
  await page.save(false);
  assert.deepEqual(view.message && [view.message.kind, view.message.text], ["warning", overwroteText("a.txt")]);
});

test("a refused save shows the native sentence and keeps the changes unsaved", async () => {
  const sentence = "Some characters cannot be saved as ISO-8859-1. Use a Unicode encoding or remove those characters.";
  let reply: unknown = [textRow("a.txt")];
  const { page, editor, view } = harness(() => reply);
  await page.openPending();
  page.chooseEncoding("iso-8859-1");
  editor.type("\u20AC");
  reply = new Error(sentence);
  assert.equal(await page.save(false), false);
  assert.deepEqual(view.message && [view.message.kind, view.message.text], ["error", sentence]);
  assert.equal(page.isModified(page.activeTab!), true);
  assert.equal(page.activeTab?.encoding, "iso-8859-1");
});

test("choosing another encoding for a file counts as a change to save", async () => {
  const { page, view } = harness(() => [textRow("a.txt")]);
  await page.openPending();
  page.chooseEncoding("utf16-be-bom");
  assert.equal(page.isModified(page.activeTab!), true);
  assert.equal(view.status.encoding, "utf16-be-bom");
  page.chooseEncoding("not-an-encoding");
  assert.equal(page.activeTab?.encoding, "utf16-be-bom");
});

test("save as of an untitled document: cancelled changes nothing, saved becomes the file", async () => {
  let reply: unknown = null;
  const { page, editor, sent } = harness(() => reply);
  editor.type("text");
  assert.equal(await page.save(true), false);
  assert.equal(page.activeTab?.path, null);
  assert.equal("path" in sent[0]!, false);
  assert.equal(sent[0]!["name"], "Untitled.txt");
  reply = { path: "/d/new.txt", name: "new.txt", encoding: "utf8", revision: "r" };
  assert.equal(await page.save(false), true);
  assert.deepEqual([page.activeTab?.name, page.activeTab?.path, page.activeTab?.originalEncoding], ["new.txt", "/d/new.txt", "utf8"]);
});

test("closing an unsaved tab asks first; closing the last tab leaves a fresh one", () => {
  const { page, editor, view } = harness(() => []);
  editor.type("draft");
  page.closeTab("id1");
  assert.equal(view.message?.text, unsavedChangesText("Untitled"));
  assert.deepEqual(view.message?.choices.map((choice) => choice.label), ["Save", "Don\u2019t Save", "Cancel"]);
  assert.equal(page.openTabs.length, 1);
  view.message!.choices[1]!.run();
  assert.deepEqual(page.openTabs.map((doc) => [doc.id, doc.name]), [["id2", "Untitled"]]);
  page.closeTab("id2");
  assert.deepEqual(page.openTabs.map((doc) => doc.id), ["id3"]);
});

test("Save in the close question closes the tab only once it is saved", async () => {
  let reply: unknown = null;
  const { page, editor, view } = harness(() => reply);
  page.newDocument();
  editor.type("draft");
  page.closeTab("id2");
  view.message!.choices[0]!.run();
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(page.openTabs.length, 2, "cancelled save panel keeps the tab");
  reply = { path: "/d/s.txt", name: "s.txt", encoding: "utf8" };
  page.closeTab("id2");
  view.message!.choices[0]!.run();
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(page.openTabs.map((doc) => doc.id), ["id1"]);
});

test("command words reach their actions", async () => {
  const { page, editor, sent } = harness(() => []);
  const commands = new Map(page.commands.map((command) => [command.word, command.run]));
  const run = (word: string) => commands.get(word)!();
  run("new");
  assert.equal(page.openTabs.length, 2);
  run("find");
  assert.equal(editor.findOpened, 1);
  let recentShown = 0;
  page.showRecent = () => (recentShown += 1);
  run("recent");
  assert.equal(recentShown, 1);
  await run("open");
  assert.deepEqual(sent, [{ action: "open", encoding: null }]);
  run("previousTab");
  assert.equal(page.activeTab?.id, "id1");
});

test("outside the application the user is told why nothing opens", async () => {
  const { page, view } = harness(() => new BridgeUnavailableError());
  await page.open(null);
  assert.deepEqual(view.message && [view.message.kind, view.message.text], ["warning", bridgeUnavailableText]);
});

test("pending files stay quiet when the native side does not serve them yet, but report other refusals", async () => {
  let reply: unknown = new Error("Unknown action");
  const { page, view } = harness(() => reply);
  const shown = () => view.message?.text ?? null;
  await page.openPending();
  assert.equal(shown(), null);
  await page.open(null);
  assert.equal(shown(), "Unknown action");
  reply = new Error("Editor resources are unavailable.");
  await page.openPending();
  assert.equal(shown(), "Editor resources are unavailable.");
});

test("messages belong to their document and go with their cause", async () => {
  let reply: unknown = [textRow("a.txt"), textRow("b.txt")];
  const { page, editor, view } = harness(() => reply);
  await page.openPending();
  const [a, b] = page.openTabs;
  const shown = () => view.message?.text ?? null;
  // A refused save of b is shown over b only.
  reply = new Error("The disk is full.");
  editor.type("changed b");
  await page.save(false);
  assert.equal(shown(), "The disk is full.");
  page.activate(a!.id);
  assert.equal(shown(), null, "a shows no message about b");
  page.activate(b!.id);
  assert.equal(shown(), "The disk is full.");
  // A save over outside changes warns until the next edit of that document.
  reply = { path: "/d/b.txt", name: "b.txt", encoding: "utf8", revision: "r9", overwrote: true };
  await page.save(false);
  assert.equal(shown(), overwroteText("b.txt"));
  editor.type("changed again");
  assert.equal(shown(), null);
  // A message of the window stays over every document until dismissed.
  reply = [{ name: "x.bin", error: binary }];
  await page.openPending();
  assert.equal(shown(), `x.bin: ${binary}`);
  page.activate(a!.id);
  assert.equal(shown(), `x.bin: ${binary}`);
  page.dismissMessage();
  assert.equal(shown(), null);
});

test("a long text the window session holds is saved as the edit since, else in parts", async () => {
  const long = "y".repeat(partLength + 1);
  const edits = { "p-1": { from: 0, to: 0, insert: "", length: long.length } };
  let sessionFits = true;
  const { page, editor, sent } = harness((message) => {
    if (message.action === "pendingFiles") return [textRow("big.txt", "x")];
    if (message.action === "putTextPart") return true;
    if (message["sessionDocument"] !== undefined && !sessionFits) return new Error(sessionTextUnknownText);
    return { path: "/d/big.txt", name: "big.txt", encoding: "utf8", revision: "r2", digest: "d2" };
  });
  const asked: string[] = [];
  page.sessionEdits = (id) => (asked.push(id), edits);
  await page.openPending();
  editor.type(long);
  const doc = page.activeTab!;
  assert.equal(await page.save(false), true);
  const saves = () => sent.filter((m) => m.action === "save");
  assert.deepEqual(asked, [doc.id]);
  assert.deepEqual(saves().map((m) => [m["sessionDocument"], m["textEdits"], "text" in m]), [[doc.id, edits, false]]);
  assert.equal(doc.original, long);

  sessionFits = false;
  editor.type(`${long}!`);
  sent.length = 0;
  assert.equal(await page.save(false), true);
  assert.deepEqual(saves().map((m) => [m["sessionDocument"], "textParts" in m]), [[doc.id, false], [undefined, true]]);
  assert.equal(sent.filter((m) => m.action === "putTextPart").length, 2);
  assert.equal(page.isModified(doc), false);
});

test("a long file comes in parts; one too long a line is refused with a sentence", async () => {
  const { page, view, sent } = harness((message) => {
    if (message.action === "pendingFiles") {
      return [
        { name: "big.csv", path: "/d/big.csv", encoding: "utf8", textParts: { id: "out-1", count: 2 } },
        { name: "line.txt", path: "/d/line.txt", encoding: "utf8", text: "y".repeat(1_000_001) },
      ];
    }
    if (message.action === "takeTextPart") return message["index"] === 0 ? "a,b\n" : "1,2\n";
    return null;
  });
  await page.openPending();
  assert.deepEqual(page.openTabs.map((doc) => doc.name), ["big.csv"]);
  assert.deepEqual(sent.slice(1).map((m) => m["index"]), [0, 1]);
  assert.match(view.message?.text ?? "", /line\.txt has a line too long to show/);
  assert.equal(view.progress[view.progress.length - 1], null, "progress is cleared");
  assert.ok(view.progress.some((text) => text?.startsWith("Opening big.csv")));
});

// An editor that versions its texts, as the real one does: each text its own version.
class VersionedEditor extends FakeEditor {
  basedOn: unknown[] = [];
  private versions = new Map<string, object>();
  textSource(id: string) {
    const text = this.text(id);
    if (!this.versions.has(text)) this.versions.set(text, { of: text });
    return { version: this.versions.get(text), text: () => text, editSince: () => null };
  }
  override setBase(id: string, text: string, version?: unknown) {
    super.setBase(id, text);
    this.basedOn.push(version);
  }
}

test("a saved document tells the session the version it was saved from while that is its base", async () => {
  const editor = new VersionedEditor();
  const { page } = harness((message) => {
    if (message.action === "pendingFiles") return [textRow("a.txt", "one")];
    return { path: "/d/a.txt", name: "a.txt", encoding: "utf8", revision: "r2", digest: "d2" };
  }, editor);
  await page.openPending();
  editor.type("one!");
  const savedVersion = editor.textSource(page.activeTab!.id).version;
  assert.equal(await page.save(false), true);
  assert.deepEqual(editor.basedOn, [savedVersion], "the base is the saved version's text");
  editor.type("one!?");
  assert.equal(page.sessionDocuments()[0]?.originalVersion, savedVersion, "typed on since");
  // A base from elsewhere (the file reloaded) is no longer that version's text.
  page.reloadFromDisk(page.activeTab!, { text: "two", revision: "r3", encoding: "utf8", digest: null });
  assert.equal(page.sessionDocuments()[0]?.originalVersion, undefined);
});
