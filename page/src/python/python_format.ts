// Format Document for Python: black runs natively on a copy of the text; the answer comes back
// as the one stretch that differs, so undo, folds and the cursor outside it stay as they were.

import type { Bridge } from "../bridge";
import type { Command } from "../commands";
import type { PageMessage } from "../message_center";

export const formattingText = "Formatting\u2026";

export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

// The smallest single replacement that turns `before` into `after`; null when they are equal.
export function minimalChange(before: string, after: string): TextChange | null {
  if (before === after) return null;
  const limit = Math.min(before.length, after.length);
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let end = 0;
  while (end < limit - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) end++;
  return { from: start, to: before.length - end, insert: after.slice(start, after.length - end) };
}

// Where a place in `before` lands in `after`: unmoved before the change, shifted after it, and
// inside it after as many non-blank characters as before, since black mostly moves blanks.
export function placeAfter(before: string, after: string, change: TextChange, place: number): number {
  if (place <= change.from) return place;
  if (place >= change.to) return place + change.insert.length - (change.to - change.from);
  let wanted = 0;
  for (let at = change.from; at < place; at++) if (!/\s/.test(before.charAt(at))) wanted++;
  let at = change.from;
  const end = change.from + change.insert.length;
  while (at < end && wanted > 0) if (!/\s/.test(after.charAt(at++))) wanted--;
  // The cursor stays with the character that followed it.
  if (!/\s/.test(before.charAt(place))) while (at < end && /\s/.test(after.charAt(at))) at++;
  return at;
}

// The first line black names in "Cannot parse: LINE:COLUMN: ...".
export function complaintLine(message: string): number | null {
  const found = /Cannot parse(?: for target version [^:]*)?: (\d+):/.exec(message);
  return found ? Number(found[1]) : null;
}

export interface PythonFormatContext {
  bridge: Bridge;
  active(): { id: string; language: string } | null;
  // Lines joined by "\n", as the editor counts places.
  text(id: string): string;
  cursor(id: string): { anchor: number; head: number } | null;
  apply(id: string, change: TextChange, anchor: number, head: number): void;
  goToLine(id: string, line: number): void;
  say(id: string, message: PageMessage): void;
  clear(id: string): void;
}

export async function formatPython(context: PythonFormatContext): Promise<void> {
  const doc = context.active();
  if (!doc || doc.language !== "python") return;
  const before = context.text(doc.id);
  context.say(doc.id, { kind: "info", text: formattingText });
  let after: string;
  try {
    const reply = await context.bridge({ action: "pythonFormat", text: before });
    after = typeof reply === "string" ? reply : before;
  } catch (reason) {
    const text = (reason instanceof Error ? reason.message : String(reason)).trimEnd();
    const line = complaintLine(text);
    context.say(doc.id, {
      kind: "error",
      text,
      untilEdited: true,
      ...(line === null ? {} : { choices: [{ label: `Go to Line ${line}`, primary: true, run: () => context.goToLine(doc.id, line) }] }),
    });
    return;
  }
  context.clear(doc.id);
  // Typing meanwhile wins: the formatted text was for a version that is gone.
  if (context.text(doc.id) !== before) return;
  const change = minimalChange(before, after);
  if (!change) return;
  const cursor = context.cursor(doc.id) ?? { anchor: 0, head: 0 };
  context.apply(doc.id, change, placeAfter(before, after, change, cursor.anchor), placeAfter(before, after, change, cursor.head));
}

export function pythonFormatCommand(context: PythonFormatContext): Command {
  return {
    word: "formatDocument",
    label: "Format Document",
    run: () => formatPython(context),
    enabled: () => context.active()?.language === "python",
  };
}
