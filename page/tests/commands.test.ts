import assert from "node:assert/strict";
import { test } from "node:test";
import { CommandRegistry, commandWords, isCommandWord } from "../src/commands";

function chord(key: string, mods: { ctrl?: boolean; shift?: boolean; alt?: boolean; meta?: boolean } = {}) {
  return { key, ctrlKey: mods.ctrl ?? true, shiftKey: mods.shift ?? false, altKey: mods.alt ?? false, metaKey: mods.meta ?? false };
}

function registry(ran: string[] = []) {
  const commands = new CommandRegistry();
  const rows: [string, string[]][] = [
    ["open", ["Ctrl+O"]],
    ["save", ["Ctrl+S"]],
    ["saveAs", ["Ctrl+Shift+S"]],
    ["nextTab", ["Ctrl+PageDown", "Ctrl+Tab"]],
    ["previousTab", ["Ctrl+PageUp", "Ctrl+Shift+Tab"]],
    ["toggleComment", ["Ctrl+/"]],
    ["goToLine", ["Ctrl+G"]],
    ["zoomIn", ["Ctrl+=", "Ctrl++"]],
    ["zoomOut", ["Ctrl+-"]],
    ["wordWrap", ["Alt+Z"]],
    ["recent", []],
  ];
  for (const [word, keys] of rows) commands.add({ word, label: word, keys, run: () => ran.push(word) });
  return commands;
}

test("keys map to their commands", () => {
  const commands = registry();
  const rows: [string, ReturnType<typeof chord>, string | null][] = [
    ["Ctrl+O", chord("o"), "open"],
    ["Ctrl+Shift+S (key reported upper case)", chord("S", { shift: true }), "saveAs"],
    ["Ctrl+S", chord("s"), "save"],
    ["Ctrl+PageDown", chord("PageDown"), "nextTab"],
    ["Ctrl+Shift+Tab", chord("Tab", { shift: true }), "previousTab"],
    ["Ctrl+/", chord("/"), "toggleComment"],
    ["Ctrl+/ typed with Shift on another layout", chord("/", { shift: true }), "toggleComment"],
    ["Ctrl+G", chord("g"), "goToLine"],
    ["Ctrl+Shift+G is not go to line", chord("G", { shift: true }), null],
    ["Ctrl+= ", chord("="), "zoomIn"],
    ["Ctrl++ (Shift+=)", chord("+", { shift: true }), "zoomIn"],
    ["Ctrl+-", chord("-"), "zoomOut"],
    ["Alt+Z", chord("z", { ctrl: false, alt: true }), "wordWrap"],
    ["plain S", chord("s", { ctrl: false }), null],
    ["Ctrl+Alt+S", chord("s", { alt: true }), null],
    ["Ctrl+Super+S", chord("s", { meta: true }), null],
    ["Ctrl+Shift+O", chord("O", { shift: true }), null],
    ["Ctrl+Z stays with the editor", chord("z"), null],
  ];
  for (const [name, input, expected] of rows) assert.equal(commands.forKey(input)?.word ?? null, expected, name);
  assert.equal(commands.shortcut("nextTab"), "Ctrl+PageDown");
  assert.equal(commands.shortcut("recent"), "");
});

test("the native command words are known, others are not", () => {
  assert.deepEqual([...commandWords], ["new", "open", "save", "saveAs", "close", "find", "recent"]);
  for (const word of commandWords) assert.equal(isCommandWord(word), true, word);
  for (const word of ["Save", "saveas", "", "toString", 1, null]) assert.equal(isCommandWord(word), false, String(word));
});

test("run runs exactly the named command, ignores unknown words and skips disabled ones", () => {
  const ran: string[] = [];
  const commands = registry(ran);
  let enabled = false;
  commands.add({ word: "cut", label: "Cut", run: () => ran.push("cut"), enabled: () => enabled });
  assert.equal(commands.run("saveAs"), true);
  assert.equal(commands.run("recent"), true);
  assert.equal(commands.run("print"), false);
  assert.equal(commands.run("constructor"), false);
  assert.equal(commands.run(42), false);
  assert.equal(commands.run("cut"), false);
  enabled = true;
  assert.equal(commands.run("cut"), true);
  assert.deepEqual(ran, ["saveAs", "recent", "cut"]);
  assert.throws(() => commands.add({ word: "save", label: "again", run: () => 0 }), /defined twice/);
});
