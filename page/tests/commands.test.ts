import assert from "node:assert/strict";
import { test } from "node:test";
import { type CommandHandlers, commandForKey, commandWords, isCommandWord, runCommand } from "../src/commands";

function chord(key: string, mods: { ctrl?: boolean; shift?: boolean; alt?: boolean; meta?: boolean } = {}) {
  return { key, ctrlKey: mods.ctrl ?? true, shiftKey: mods.shift ?? false, altKey: mods.alt ?? false, metaKey: mods.meta ?? false };
}

test("keys map to their commands", () => {
  const rows: [string, ReturnType<typeof chord>, string | null][] = [
    ["Ctrl+O", chord("o"), "open"],
    ["Ctrl+S", chord("s"), "save"],
    ["Ctrl+Shift+S (key reported upper case)", chord("S", { shift: true }), "saveAs"],
    ["Ctrl+W", chord("w"), "close"],
    ["Ctrl+F", chord("f"), "find"],
    ["Ctrl+N", chord("n"), "new"],
    ["Ctrl+PageDown", chord("PageDown"), "nextTab"],
    ["Ctrl+Shift+Tab", chord("Tab", { shift: true }), "previousTab"],
    ["plain S", chord("s", { ctrl: false }), null],
    ["Ctrl+Alt+S", chord("s", { alt: true }), null],
    ["Ctrl+Super+S", chord("s", { meta: true }), null],
    ["Ctrl+Shift+O", chord("O", { shift: true }), null],
    ["Ctrl+Z stays with the editor", chord("z"), null],
  ];
  for (const [name, input, expected] of rows) assert.equal(commandForKey(input), expected, name);
});

test("the native command words are known, others are not", () => {
  assert.deepEqual([...commandWords], ["new", "open", "save", "saveAs", "close", "find", "recent"]);
  for (const word of commandWords) assert.equal(isCommandWord(word), true, word);
  for (const word of ["Save", "saveas", "", "toString", 1, null]) assert.equal(isCommandWord(word), false, String(word));
});

test("runCommand runs exactly the named handler and ignores unknown words", () => {
  const ran: string[] = [];
  const handlers = Object.fromEntries(
    [...commandWords, "nextTab", "previousTab"].map((word) => [word, () => ran.push(word)]),
  ) as unknown as CommandHandlers;
  assert.equal(runCommand("saveAs", handlers), true);
  assert.equal(runCommand("recent", handlers), true);
  assert.equal(runCommand("print", handlers), false);
  assert.equal(runCommand("constructor", handlers), false);
  assert.equal(runCommand(42, handlers), false);
  assert.deepEqual(ran, ["saveAs", "recent"]);
});
