import assert from "node:assert/strict";
import { test } from "node:test";
import type { Bridge, BridgeMessage } from "../src/bridge";
import { LockedFiles, relockNeededText } from "../src/locked/locked_files";
import { isLockedText, lockedBeginLine, lockedEndLine, lockedTextEnds } from "../src/locked/locked_text";

const locked = `${lockedBeginLine}\nAAAA\n${lockedEndLine}`;

function harness(answer: (message: BridgeMessage) => unknown) {
  const sent: BridgeMessage[] = [];
  const bridge: Bridge = async (message) => {
    sent.push(message);
    const result = answer(message);
    if (result instanceof Error) throw result;
    return result;
  };
  const texts = new Map<string, string>([["d1", "plain"]]);
  const host = {
    activeDocument: () => ({ id: "d1", name: "note.txt" }),
    text: (id: string) => texts.get(id) ?? "",
    showUnlocked: (id: string, text: string) => void texts.set(id, text),
    save: async () => true,
    purgeHistory: async () => {},
    message: () => {},
  };
  return { sent, texts, files: new LockedFiles(bridge, host) };
}

test("a plain document is saved as it is", async () => {
  const { files, sent } = harness(() => ({}));
  assert.equal(await files.textForSave("d1", "plain"), "plain");
  assert.equal(sent.length, 0);
  // The locked text itself, not yet unlocked, is saved unchanged too.
  assert.equal(await files.textForSave("d1", locked), locked);
});

test("an engine refusal on save leaves the save undone with its sentence", async () => {
  const { files } = harness((message) => (message["command"] === "lock" ? new Error("Unable to load app public key") : {}));
  // Reach the unlocked state the way the prompt does, without a DOM: through the save path.
  (files as unknown as { states: Map<string, unknown> }).states.set("d1", {
    password: "pw",
    recovery: null,
    personalKey: null,
    imageCards: [],
  });
  await assert.rejects(files.textForSave("d1", "edited"), { message: "Unable to load app public key" });
});

test("a document unlocked with its password is locked again with it, cards kept", async () => {
  const { files, sent } = harness((message) => (message["command"] === "lock" ? { text: locked, engine: "vantor-crypto4" } : {}));
  const cards = [{ id: "c", position: 0, src: "data:image/png;base64,", width: 1 }];
  (files as unknown as { states: Map<string, unknown> }).states.set("d1", {
    password: "pw",
    recovery: null,
    personalKey: null,
    imageCards: cards,
  });
  assert.equal(await files.textForSave("d1", "edited"), locked);
  assert.deepEqual(sent[0], {
    action: "vantorEngine",
    command: "lock",
    payload: { text: "edited", password: "pw", recovery: null, image_cards: cards, personal_key: null },
  });
  files.forget("d1");
  assert.equal(await files.textForSave("d1", "edited"), "edited");
});

test("a recovered document without its password is not saved in the clear by accident", async () => {
  const { files } = harness(() => ({}));
  (files as unknown as { recoveredOnly: Set<string> }).recoveredOnly.add("d1");
  await assert.rejects(files.textForSave("d1", "recovered"), { message: relockNeededText });
});

test("a long text's ends tell whether it is locked as the whole text would, or nothing", () => {
  const body = "QUJD\n".repeat(100);
  const cases: [string, string, boolean | null][] = [
    ["locked", `${lockedBeginLine}\n${body}${lockedEndLine}\n`, true],
    ["locked, blank lines around", `\n\n${lockedBeginLine}\n${body}${lockedEndLine}\n\n`, true],
    ["plain", body, false],
    ["a begin line only", `${lockedBeginLine}\n${body}`, false],
    ["blank for longer than the ends", `${" ".repeat(300)}${lockedBeginLine}\n${body}${lockedEndLine}`, null],
    ["short: the whole text", `${lockedBeginLine}\n${lockedEndLine}`, true],
  ];
  for (const [name, text, locked] of cases) {
    const ends = lockedTextEnds(text.length, (from, to) => text.slice(from, to), 100);
    assert.equal(ends === null ? null : isLockedText(ends), locked, name);
    if (locked !== null) assert.equal(isLockedText(text), locked, name);
  }
});
