import assert from "node:assert/strict";
import { test } from "node:test";
import type { Bridge, BridgeMessage } from "../src/bridge";
import { LockedFiles, relockNeededText } from "../src/locked/locked_files";
import { lockedBeginLine, lockedEndLine } from "../src/locked/locked_text";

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
  const cards = new Map<string, unknown[]>();
  const host = {
    activeDocument: () => ({ id: "d1", name: "note.txt" }),
    text: (id: string) => texts.get(id) ?? "",
    showUnlocked: (id: string, text: string, shown: unknown[]) => {
      texts.set(id, text);
      cards.set(id, shown);
    },
    cards: (id: string) => cards.get(id) ?? [],
    save: async () => true,
    purgeHistory: async () => {},
    message: () => {},
  };
  return { sent, texts, cards, files: new LockedFiles(bridge, host) };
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
  });
  await assert.rejects(files.textForSave("d1", "edited"), { message: "Unable to load app public key" });
});

test("a document unlocked with its password is locked again with it and its cards as they stand", async () => {
  const { files, sent, cards: shown } = harness((message) => (message["command"] === "lock" ? { text: locked, engine: "vantor-crypto4" } : {}));
  const cards = [{ id: "c", position: 0, src: "data:image/png;base64,", width: 1 }];
  shown.set("d1", cards);
  (files as unknown as { states: Map<string, unknown> }).states.set("d1", {
    password: "pw",
    recovery: null,
    personalKey: null,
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
