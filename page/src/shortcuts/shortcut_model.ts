// The twelve menu commands whose keys the user may change, as the page stores them and as
// the native menus apply them. Quit keeps Ctrl+Q.

export type ModifierName = "command" | "option" | "shift" | "control";

export interface Shortcut {
  key: string; // one character, lower case for letters; "" for none
  modifiers: ModifierName[];
}

export interface ShortcutItem {
  id: string;
  label: string;
  builtIn: Shortcut;
  fixed?: boolean;
}

const command = (key: string, ...more: ModifierName[]): Shortcut => ({ key, modifiers: ["command", ...more] });

export const shortcutItems: readonly ShortcutItem[] = [
  { id: "exit", label: "Quit Glyphwick++", builtIn: command("q"), fixed: true },
  { id: "new", label: "New File", builtIn: command("n") },
  { id: "open", label: "Open Files\u2026", builtIn: command("o") },
  { id: "save", label: "Save", builtIn: command("s") },
  { id: "saveAs", label: "Save As\u2026", builtIn: command("s", "shift") },
  { id: "close", label: "Close Tab", builtIn: command("w") },
  { id: "find", label: "Find", builtIn: command("f") },
  { id: "quickCapture", label: "Quick Capture\u2026", builtIn: command("n", "option") },
  { id: "cut", label: "Cut", builtIn: command("x") },
  { id: "copy", label: "Copy", builtIn: command("c") },
  { id: "paste", label: "Paste", builtIn: command("v") },
  { id: "selectAll", label: "Select All", builtIn: command("a") },
];

// The names shown for the native modifiers: the command key is Ctrl here, control is Super.
const modifierOrder: readonly [ModifierName, string][] = [
  ["command", "Ctrl"],
  ["option", "Alt"],
  ["shift", "Shift"],
  ["control", "Super"],
];

// What the user changed: an item missing here keeps its built-in key; null removes the key.
export type Overrides = Record<string, Shortcut | null>;

function isShortcut(value: unknown): value is Shortcut {
  if (typeof value !== "object" || value === null) return false;
  const { key, modifiers } = value as Record<string, unknown>;
  return (
    typeof key === "string" &&
    [...key].length <= 1 &&
    Array.isArray(modifiers) &&
    modifiers.every((name) => modifierOrder.some(([known]) => known === name))
  );
}

// The stored text; anything unreadable counts as no change at all.
export function readOverrides(text: unknown): Overrides {
  let parsed: unknown;
  try {
    parsed = typeof text === "string" ? JSON.parse(text) : null;
  } catch {
    return {};
  }
  const shortcuts = typeof parsed === "object" && parsed !== null ? (parsed as Record<string, unknown>).shortcuts : null;
  if (typeof shortcuts !== "object" || shortcuts === null) return {};
  const overrides: Overrides = {};
  for (const item of shortcutItems) {
    const value = (shortcuts as Record<string, unknown>)[item.id];
    if (item.fixed || value === undefined) continue;
    if (value === null) overrides[item.id] = null;
    else if (isShortcut(value)) overrides[item.id] = { key: value.key, modifiers: [...value.modifiers] };
  }
  return overrides;
}

export function writeOverrides(overrides: Overrides): string {
  return JSON.stringify({ version: 1, shortcuts: overrides });
}

export function effective(item: ShortcutItem, overrides: Overrides): Shortcut {
  if (item.fixed) return item.builtIn;
  const changed = overrides[item.id];
  if (changed === undefined) return item.builtIn;
  return changed ?? { key: "", modifiers: [] };
}

// The bindings the native menus apply: one per changeable item.
export function nativeBindings(overrides: Overrides): { id: string; key: string; modifiers: ModifierName[] }[] {
  return shortcutItems.filter((item) => !item.fixed).map((item) => ({ id: item.id, ...effective(item, overrides) }));
}

// "Ctrl+Shift+S"; "" for none.
export function shortcutText(shortcut: Shortcut): string {
  if (shortcut.key === "") return "";
  const names = modifierOrder.filter(([name]) => shortcut.modifiers.includes(name)).map(([, shown]) => shown);
  return [...names, shortcut.key.length === 1 ? shortcut.key.toUpperCase() : shortcut.key].join("+");
}

function sameShortcut(a: Shortcut, b: Shortcut): boolean {
  if (a.key === "" || a.key !== b.key) return false;
  const sorted = (s: Shortcut) => [...s.modifiers].sort().join(",");
  return sorted(a) === sorted(b);
}

// For each item whose key another item has too, the label of the first one of them (in menu
// order), which keeps it.
export function conflicts(overrides: Overrides): Map<string, string> {
  const found = new Map<string, string>();
  shortcutItems.forEach((item, index) => {
    const mine = effective(item, overrides);
    for (const other of shortcutItems.slice(0, index))
      if (sameShortcut(mine, effective(other, overrides))) {
        found.set(item.id, other.label);
        return;
      }
  });
  return found;
}

export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const modifierKeys = new Set(["Control", "Alt", "Shift", "Meta", "Super", "OS", "AltGraph", "Hyper", "CapsLock"]);

// The shortcut a key press makes; null while only modifiers are down, or for a key that no
// menu can show (Enter, arrows, function keys). Letters come from the physical key, so that
// Shift or a layout's Alt characters do not change them.
export function shortcutFromKey(press: KeyPress): Shortcut | null {
  if (modifierKeys.has(press.key)) return null;
  let key = press.key;
  const letter = /^Key([A-Z])$/.exec(press.code ?? "");
  const digit = /^Digit([0-9])$/.exec(press.code ?? "");
  if (letter) key = (letter[1] as string).toLowerCase();
  else if (digit) key = digit[1] as string;
  if ([...key].length !== 1 || key === " ") return null;
  const modifiers: ModifierName[] = [];
  if (press.ctrlKey) modifiers.push("command");
  if (press.altKey) modifiers.push("option");
  if (press.shiftKey) modifiers.push("shift");
  if (press.metaKey) modifiers.push("control");
  return { key: key.toLowerCase(), modifiers };
}

// A key without Ctrl, Alt or Super would take a plain character from typing.
export function needsModifier(shortcut: Shortcut): boolean {
  return !shortcut.modifiers.some((name) => name !== "shift");
}

// Ctrl+Q stays Quit's.
export function isQuitKey(shortcut: Shortcut): boolean {
  return shortcut.key === "q" && shortcut.modifiers.includes("command");
}

// The menu command a key press stands for, as the native menus have it (the first item in
// menu order keeps a key two of them have).
export function shortcutForKey(press: KeyPress, overrides: Overrides): ShortcutItem | null {
  const pressed = shortcutFromKey(press);
  if (!pressed) return null;
  return shortcutItems.find((item) => sameShortcut(pressed, effective(item, overrides))) ?? null;
}
