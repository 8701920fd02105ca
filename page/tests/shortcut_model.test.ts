import assert from "node:assert/strict";
import { test } from "node:test";
import {
  conflicts,
  nativeBindings,
  readOverrides,
  shortcutFromKey,
  shortcutText,
  writeOverrides,
} from "../src/shortcuts/shortcut_model";

const press = (key: string, code: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean; meta?: boolean } = {}) => ({
  key,
  code,
  ctrlKey: mods.ctrl ?? false,
  altKey: mods.alt ?? false,
  shiftKey: mods.shift ?? false,
  metaKey: mods.meta ?? false,
});

test("key presses become shortcuts with the native modifier names", () => {
  const rows: [string, ReturnType<typeof press>, string | null][] = [
    ["Ctrl+K", press("k", "KeyK", { ctrl: true }), "Ctrl+K"],
    ["Shift reports a capital; the letter stays", press("K", "KeyK", { ctrl: true, shift: true }), "Ctrl+Shift+K"],
    ["Alt characters of a layout keep their key", press("\u00e5", "KeyA", { alt: true }), "Alt+A"],
    ["Super is the native control", press("j", "KeyJ", { meta: true }), "Super+J"],
    ["all four in the menus' order", press("X", "KeyX", { ctrl: true, alt: true, shift: true, meta: true }), "Ctrl+Alt+Shift+Super+X"],
    ["a digit", press("!", "Digit1", { ctrl: true, shift: true }), "Ctrl+Shift+1"],
    ["a symbol", press(",", "Comma", { ctrl: true }), "Ctrl+,"],
    ["only a modifier", press("Control", "ControlLeft", { ctrl: true }), null],
    ["a named key", press("ArrowUp", "ArrowUp", { ctrl: true }), null],
  ];
  for (const [name, input, expected] of rows) {
    const shortcut = shortcutFromKey(input);
    assert.equal(shortcut === null ? null : shortcutText(shortcut), expected, name);
  }
  assert.deepEqual(shortcutFromKey(press("j", "KeyJ", { meta: true, ctrl: true })), { key: "j", modifiers: ["command", "control"] });
});

test("overrides survive a round trip; Quit and junk do not count", () => {
  const written = writeOverrides({ find: { key: "q", modifiers: ["control"] }, save: null });
  assert.deepEqual(readOverrides(written), { find: { key: "q", modifiers: ["control"] }, save: null });
  const rows: [string, unknown][] = [
    ["not JSON", "{"],
    ["not text", 7],
    ["no shortcuts", "{}"],
    ["Quit", JSON.stringify({ shortcuts: { exit: { key: "x", modifiers: ["command"] } } })],
    ["a bad modifier", JSON.stringify({ shortcuts: { find: { key: "f", modifiers: ["cmd"] } } })],
    ["two letters", JSON.stringify({ shortcuts: { find: { key: "ff", modifiers: [] } } })],
  ];
  for (const [name, text] of rows) assert.deepEqual(readOverrides(text), {}, name);
});

test("bindings name every changeable command; conflicts name the item that keeps the key", () => {
  const overrides = { find: { key: "n", modifiers: ["command" as const] }, close: null };
  const bindings = nativeBindings(overrides);
  assert.equal(bindings.length, 11);
  assert.ok(!bindings.some((binding) => binding.id === "exit"));
  assert.deepEqual(bindings.find((binding) => binding.id === "close"), { id: "close", key: "", modifiers: [] });
  assert.deepEqual([...conflicts(overrides)], [["find", "New File"]]);
  assert.deepEqual([...conflicts({})], []);
  assert.deepEqual([...conflicts({ cut: { key: "q", modifiers: ["command"] } })], [["cut", "Quit Glyphwick++"]]);
});
