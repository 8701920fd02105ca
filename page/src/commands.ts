// The command words the native side sends (menus) and the keys that run them in the page.

export const commandWords = ["new", "open", "save", "saveAs", "close", "find", "recent"] as const;
export type CommandWord = (typeof commandWords)[number];
export type PageCommand = CommandWord | "nextTab" | "previousTab";

export function isCommandWord(value: unknown): value is CommandWord {
  return typeof value === "string" && (commandWords as readonly string[]).includes(value);
}

export interface KeyChord {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

interface KeyBinding {
  key: string;
  shift: boolean;
  command: PageCommand;
}

// Ctrl stands for the command key of the menus.
const keyBindings: readonly KeyBinding[] = [
  { key: "n", shift: false, command: "new" },
  { key: "o", shift: false, command: "open" },
  { key: "s", shift: false, command: "save" },
  { key: "s", shift: true, command: "saveAs" },
  { key: "w", shift: false, command: "close" },
  { key: "f", shift: false, command: "find" },
  { key: "PageDown", shift: false, command: "nextTab" },
  { key: "PageUp", shift: false, command: "previousTab" },
  { key: "Tab", shift: false, command: "nextTab" },
  { key: "Tab", shift: true, command: "previousTab" },
];

export function commandForKey(chord: KeyChord): PageCommand | null {
  if (!chord.ctrlKey || chord.altKey || chord.metaKey) return null;
  const key = chord.key.length === 1 ? chord.key.toLowerCase() : chord.key;
  const binding = keyBindings.find((row) => row.key === key && row.shift === chord.shiftKey);
  return binding ? binding.command : null;
}

export type CommandHandlers = Record<PageCommand, () => unknown>;

// Unknown words are ignored: a newer native side may send words this page does not know.
export function runCommand(word: unknown, handlers: CommandHandlers): boolean {
  if (typeof word !== "string" || !Object.prototype.hasOwnProperty.call(handlers, word)) return false;
  void handlers[word as PageCommand]();
  return true;
}
