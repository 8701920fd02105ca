// A document's text as the window session last stored it, and the one stretch that changed
// since: a long document's session save sends the stretch, not the whole text again.

import { Text } from "@codemirror/state";

// One state of a document's text: the editor's own (shared, unchanging) text and its line break.
export class TextVersion {
  constructor(
    readonly doc: Text,
    readonly lineBreak: string,
  ) {}
}

// Replaces from..to of the earlier text (`length` long) with insert; offsets and lengths count
// UTF-16 units of the text written out with its line breaks.
export interface TextEdit {
  from: number;
  to: number;
  insert: string;
  length: number;
}

// Edits of a document's text by the name of the window session whose text each is an edit of.
export type SessionEdits = Record<string, TextEdit>;

// Longer changes go as the whole text.
export const longestEdit = 1_000_000;
const window = 4096;
// A shared stretch not found by the editor's shared pieces is read this far, no further.
const longestSearch = 256 * window;

function leavesOf(text: Text, into: Text[] = []): Text[] {
  if (text.children) for (const child of text.children) leavesOf(child, into);
  else into.push(text);
  return into;
}

// Characters both texts begin with; null when finding them would read too much.
function sharedStart(a: Text, b: Text, aLeaves: Text[], bLeaves: Text[]): { at: number; leaves: number } | null {
  let at = 0;
  let leaves = 0;
  // Pieces the editor shares between the two texts are the same text; one line break follows each.
  while (leaves < aLeaves.length && leaves < bLeaves.length && aLeaves[leaves] === bLeaves[leaves]) {
    at += (aLeaves[leaves] as Text).length + 1;
    leaves += 1;
  }
  at = Math.min(at, a.length, b.length);
  for (let read = 0; ; read += window) {
    if (read > longestSearch) return null;
    const x = a.sliceString(at, at + window);
    const y = b.sliceString(at, at + window);
    const n = Math.min(x.length, y.length);
    let k = 0;
    while (k < n && x.charCodeAt(k) === y.charCodeAt(k)) k += 1;
    at += k;
    if (k < window) return { at, leaves };
  }
}

// Characters both texts end with, not reaching back past `start`; null when too far to read.
function sharedEnd(a: Text, b: Text, aLeaves: Text[], bLeaves: Text[], start: number, startLeaves: number): number | null {
  let end = 0;
  let leaves = 0;
  const limit = Math.min(aLeaves.length, bLeaves.length) - startLeaves;
  while (leaves < limit && aLeaves[aLeaves.length - 1 - leaves] === bLeaves[bLeaves.length - 1 - leaves]) {
    end += (aLeaves[aLeaves.length - 1 - leaves] as Text).length + 1;
    leaves += 1;
  }
  end = Math.min(end, a.length - start, b.length - start);
  for (let read = 0; ; read += window) {
    if (read > longestSearch) return null;
    const room = Math.min(window, a.length - start - end, b.length - start - end);
    if (room <= 0) return end;
    const x = a.sliceString(a.length - end - room, a.length - end);
    const y = b.sliceString(b.length - end - room, b.length - end);
    let k = 0;
    while (k < room && x.charCodeAt(room - 1 - k) === y.charCodeAt(room - 1 - k)) k += 1;
    end += k;
    if (k < room) return end;
  }
}

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;

// Where an editor position falls in the text written out with line breaks of `size` units.
function writtenOffset(doc: Text, at: number, size: number): number {
  return at + (doc.lineAt(at).number - 1) * (size - 1);
}

// The one stretch that turns `before`'s text into `after`'s, or null when there is no such
// small stretch to tell (another line break, an unknown version, a long change).
export function editBetween(before: unknown, after: TextVersion, longest: number = longestEdit): TextEdit | null {
  if (!(before instanceof TextVersion) || before.lineBreak !== after.lineBreak) return null;
  const a = before.doc;
  const b = after.doc;
  const aLeaves = leavesOf(a);
  const bLeaves = leavesOf(b);
  const shared = sharedStart(a, b, aLeaves, bLeaves);
  if (!shared) return null;
  let start = shared.at;
  let end = sharedEnd(a, b, aLeaves, bLeaves, start, shared.leaves);
  if (end === null) return null;
  // Never between the two halves of a pair: the native side counts whole characters.
  if (start > 0 && isHigh(a.sliceString(start - 1, start).charCodeAt(0))) start -= 1;
  if (end > 0 && isLow(a.sliceString(a.length - end, a.length - end + 1).charCodeAt(0))) end -= 1;
  const insert = b.sliceString(start, b.length - end, after.lineBreak);
  if (insert.length > longest) return null;
  const size = after.lineBreak.length;
  return {
    from: writtenOffset(a, start, size),
    to: writtenOffset(a, a.length - end, size),
    insert,
    length: a.length + (a.lines - 1) * (size - 1),
  };
}
