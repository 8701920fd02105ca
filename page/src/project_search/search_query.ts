// The project search's query over file texts, and the replacements built from it. No DOM: the
// search worker runs this same code.

import { rareLiteral } from "./required_literal";

export interface SearchOptions {
  matchCase: boolean;
  wholeWord: boolean;
  regex: boolean;
}

export interface SearchText {
  name: string;
  path: string;
  text: string;
}

export interface Hit {
  // UTF-16 offsets into the file's text.
  from: number;
  to: number;
  line: number; // 1-based
  column: number; // 0-based, UTF-16
  lineText: string;
  at: number; // where the hit starts in lineText
}

export interface FileHits {
  name: string;
  path: string;
  hits: Hit[];
}

export interface QueryResult {
  files: FileHits[];
  total: number; // every hit, also those not listed
  fileCount: number; // every file with a hit
  listed: number;
}

export type Matcher = { ok: true; pattern: RegExp } | { ok: false; message: string };

// Longest line text carried with a hit; the hit itself stays inside what is shown.
const lineTextLimit = 400;

// Only the characters "u" lets a pattern escape outside a class ("\-" is an error there).
function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

export function makeMatcher(query: string, options: SearchOptions): Matcher {
  if (query === "") return { ok: false, message: "" };
  let source = options.regex ? query : escapeRegExp(query);
  if (options.wholeWord) source = `(?<![\\p{L}\\p{N}_])(?:${source})(?![\\p{L}\\p{N}_])`;
  try {
    return { ok: true, pattern: new RegExp(source, `gmu${options.matchCase ? "" : "i"}`) };
  } catch (reason) {
    return { ok: false, message: reason instanceof Error ? reason.message : String(reason) };
  }
}

// Each non-empty match, in order; an empty match moves one position on.
export function matchesIn(text: string, pattern: RegExp): Generator<RegExpExecArray> {
  return matchesWith(text, new RegExp(pattern.source, pattern.flags), rareLiteral(pattern, [text]));
}

// matchesIn with a pattern of its own (its lastIndex is used). Given a literal every match
// holds (the pattern cannot match across lines then), it runs only on the lines that hold it.
function* matchesWith(text: string, re: RegExp, literal: string | null): Generator<RegExpExecArray> {
  if (literal === null) {
    yield* scan(text, re, 0);
    return;
  }
  for (let at = text.indexOf(literal); at >= 0; ) {
    const start = text.lastIndexOf("\n", at) + 1;
    let end = text.indexOf("\n", at + literal.length);
    if (end < 0) end = text.length;
    yield* scan(text.slice(start, end), re, start);
    at = end < text.length ? text.indexOf(literal, end + 1) : -1;
  }
}

// The matches in text, their index moved by offset.
function* scan(text: string, re: RegExp, offset: number): Generator<RegExpExecArray> {
  re.lastIndex = 0;
  for (let m = re.exec(text); m !== null; m = re.exec(text)) {
    if (m[0].length === 0) {
      re.lastIndex += 1;
      continue;
    }
    m.index += offset;
    yield m;
  }
}

function lineStarts(text: string): number[] {
  const starts = [0];
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) starts.push(i + 1);
  return starts;
}

function lineOf(starts: number[], offset: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if ((starts[mid] ?? 0) <= offset) low = mid;
    else high = mid - 1;
  }
  return low;
}

function hitAt(text: string, starts: number[], from: number, to: number): Hit {
  const index = lineOf(starts, from);
  const start = starts[index] ?? 0;
  let end = text.indexOf("\n", start);
  if (end < 0) end = text.length;
  if (end > start && text[end - 1] === "\r") end -= 1;
  const shownFrom = Math.max(start, Math.min(from - 100, end - lineTextLimit));
  const shown = text.slice(shownFrom, Math.min(end, shownFrom + lineTextLimit));
  const cut = shownFrom > start ? "\u2026" : "";
  return { from, to, line: index + 1, column: from - start, lineText: cut + shown, at: cut.length + from - shownFrom };
}

// Every file with hits, in the order given; at most `listLimit` hits carry their line.
export function runQuery(texts: readonly SearchText[], pattern: RegExp, listLimit = 5000): QueryResult {
  const files: FileHits[] = [];
  let total = 0;
  let fileCount = 0;
  let listed = 0;
  const re = new RegExp(pattern.source, pattern.flags);
  const literal = rareLiteral(
    pattern,
    texts.map((doc) => doc.text),
  );
  for (const doc of texts) {
    let starts: number[] | null = null;
    const hits: Hit[] = [];
    let count = 0;
    for (const m of matchesWith(doc.text, re, literal)) {
      count += 1;
      if (listed + hits.length >= listLimit) continue;
      starts ??= lineStarts(doc.text);
      hits.push(hitAt(doc.text, starts, m.index, m.index + m[0].length));
    }
    if (count === 0) continue;
    total += count;
    fileCount += 1;
    listed += hits.length;
    if (hits.length > 0) files.push({ name: doc.name, path: doc.path, hits });
  }
  return { files, total, fileCount, listed };
}

// The replacement of one match: in regex mode $1, $<name>, $& and $$ are expanded.
export function expandReplacement(template: string, match: RegExpExecArray, regex: boolean): string {
  if (!regex) return template;
  return template.replace(/\$(\$|&|<([^>]*)>|(\d{1,2}))/g, (whole, what: string, name?: string, digits?: string) => {
    if (what === "$") return "$";
    if (what === "&") return match[0];
    if (name !== undefined) return match.groups?.[name] ?? "";
    const index = Number(digits);
    if (index > 0 && index < match.length) return match[index] ?? "";
    return whole;
  });
}

export interface PlannedChange {
  from: number;
  to: number;
  before: string;
  after: string;
}

// Every match of the file with its replacement, in order.
export function plannedChanges(text: string, pattern: RegExp, replacement: string, regex: boolean): PlannedChange[] {
  const out: PlannedChange[] = [];
  for (const m of matchesIn(text, pattern))
    out.push({ from: m.index, to: m.index + m[0].length, before: m[0], after: expandReplacement(replacement, m, regex) });
  return out;
}

// The new text with the chosen changes (by their index) made.
export function applyChanges(text: string, changes: readonly PlannedChange[], chosen: (index: number) => boolean): string {
  let out = "";
  let at = 0;
  changes.forEach((change, index) => {
    if (!chosen(index)) return;
    out += text.slice(at, change.from) + change.after;
    at = change.to;
  });
  return out + text.slice(at);
}

export interface IncludeFilter {
  filename: string;
  extensions: string[];
}

// "read *.md, .txt": a name fragment and extensions; nothing when the field is empty.
export function parseIncludeFilter(text: string): IncludeFilter | null {
  const words = text.split(/[\s,;]+/).filter((word) => word !== "");
  if (words.length === 0) return null;
  const extensions: string[] = [];
  const names: string[] = [];
  for (const word of words) {
    const ext = /^\*?\.([^.*]+)$/.exec(word);
    if (ext?.[1]) extensions.push(ext[1]);
    else names.push(word.replace(/\*/g, ""));
  }
  return { filename: names.join(" "), extensions };
}
