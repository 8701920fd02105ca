// The page's commands by word: what window.editorCommand, the keys and the menus all run.
// Panels add their own rows with CommandRegistry.add; a word is taken once.

// The words the native menus send.
export const commandWords = ["new", "open", "save", "saveAs", "close", "find", "recent"] as const;
export type CommandWord = (typeof commandWords)[number];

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

export interface Command {
  readonly word: string;
  readonly label: string;
  // Written as shown to the user: "Ctrl+Shift+S", "Ctrl+/", "Alt+Z". Ctrl stands for the
  // command key of the menus.
  readonly keys?: readonly string[];
  // A key shown in menus that the editor or the engine handles itself.
  readonly hint?: string;
  readonly run: () => unknown;
  readonly enabled?: () => boolean;
  readonly checked?: () => boolean;
}

interface ParsedKey {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

function parseKey(text: string): ParsedKey {
  // The last "+" of "Ctrl++" is the key itself.
  const words = text.endsWith("++") ? [...text.slice(0, -2).split("+"), "+"] : text.split("+");
  const key = words[words.length - 1] ?? "";
  const mods = new Set(words.slice(0, -1));
  return { key: key.length === 1 ? key.toLowerCase() : key, ctrl: mods.has("Ctrl"), shift: mods.has("Shift"), alt: mods.has("Alt") };
}

// A symbol key is matched by the character it typed, whatever Shift it took on this layout.
function isSymbol(key: string): boolean {
  return key.length === 1 && key.toLowerCase() === key.toUpperCase();
}

function matches(binding: ParsedKey, chord: KeyChord): boolean {
  if (chord.metaKey || binding.ctrl !== chord.ctrlKey || binding.alt !== chord.altKey) return false;
  const key = chord.key.length === 1 ? chord.key.toLowerCase() : chord.key;
  if (key !== binding.key) return false;
  return isSymbol(key) || binding.shift === chord.shiftKey;
}

export class CommandRegistry {
  private readonly rows = new Map<string, { command: Command; keys: ParsedKey[] }>();

  add(...commands: Command[]): void {
    for (const command of commands) {
      if (this.rows.has(command.word)) throw new Error(`The command "${command.word}" is defined twice.`);
      this.rows.set(command.word, { command, keys: (command.keys ?? []).map(parseKey) });
    }
  }

  get(word: string): Command | null {
    return this.rows.get(word)?.command ?? null;
  }

  // Unknown words are ignored: a newer native side may send words this page does not know.
  run(word: unknown): boolean {
    if (typeof word !== "string") return false;
    const command = this.rows.get(word)?.command;
    if (!command || (command.enabled && !command.enabled())) return false;
    void command.run();
    return true;
  }

  forKey(chord: KeyChord): Command | null {
    for (const row of this.rows.values()) if (row.keys.some((key) => matches(key, chord))) return row.command;
    return null;
  }

  // The first key of a command, as menus show it beside the label.
  shortcut(word: string): string {
    const command = this.rows.get(word)?.command;
    return command?.keys?.[0] ?? command?.hint ?? "";
  }
}
