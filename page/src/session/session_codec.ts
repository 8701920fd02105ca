// The window session the page keeps natively: its document entries, written in full or, for
// documents whose content the native side already holds, without their content.

import { defaultEncoding } from "../encodings";
import type { DocumentTab } from "../tab_model";
import { editBetween, type TextEdit, TextVersion } from "./text_edits";

export type Entry = Record<string, unknown>;

export interface WindowSession {
  docs: Entry[];
  active?: string;
  [key: string]: unknown;
}

// The keys of an entry that carry its content; the native side keeps them between deltas.
export const contentKeys = ["text", "original", "originalSameAsText", "imageCards", "sealedImageCards"] as const;
// Keys the page models itself; everything else of a restored entry is kept and sent back.
const modelledKeys = new Set([
  "id",
  "name",
  "path",
  "text",
  "original",
  "originalSameAsText",
  "encoding",
  "originalEncoding",
  "revision",
  "untitledNumber",
  "gridOnly",
]);

// What the editor tells of a document's text besides the text.
export interface TextSource {
  // The same value while the text is the same.
  version: unknown;
  // The one stretch changed since an earlier version, or null when not known or not small.
  editSince(version: unknown): TextEdit | null;
}

export interface SessionDocument {
  tab: DocumentTab;
  text: string;
  // The document's image cards as shown; undefined keeps what the restored entry had.
  imageCards?: unknown[] | undefined;
  source?: TextSource;
  // The version of the text that the tab's original was saved from, where known.
  originalVersion?: unknown;
}

// What a restored entry gives the page: a tab, its text and the keys it does not model.
export interface RestoredDocument {
  tab: DocumentTab;
  text: string;
  extras: Entry;
}

export interface RestoredSession {
  docs: RestoredDocument[];
  active: string | null;
  // Window-session keys other than docs and active, sent back unchanged.
  extras: Entry;
  // Entries that could not be used (no text).
  dropped: number;
}

const str = (value: unknown): string | null => (typeof value === "string" ? value : null);

export function readRestoredSession(text: unknown, newId: () => string): RestoredSession {
  const parsed: unknown = typeof text === "string" ? JSON.parse(text) : null;
  const session = parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Entry) : {};
  const extras: Entry = {};
  for (const [key, value] of Object.entries(session)) if (key !== "docs" && key !== "active") extras[key] = value;
  const entries = Array.isArray(session.docs) ? session.docs : [];
  const seen = new Set<string>();
  const docs: RestoredDocument[] = [];
  let dropped = 0;
  for (const raw of entries) {
    const entry = raw && typeof raw === "object" && !Array.isArray(raw) ? (raw as Entry) : null;
    const body = entry ? str(entry.text) : null;
    if (!entry || body === null) {
      dropped += 1;
      continue;
    }
    // A missing or repeated id gets a fresh one: the document itself is still good.
    let id = str(entry.id);
    if (!id || seen.has(id)) id = newId();
    seen.add(id);
    const path = str(entry.path);
    const original = str(entry.original) ?? (entry.originalSameAsText === true ? body : path === null ? "" : body);
    const untitled = typeof entry.untitledNumber === "number" && path === null ? entry.untitledNumber : 0;
    const encoding = str(entry.encoding) ?? defaultEncoding;
    const tab: DocumentTab = {
      id,
      name: str(entry.name) ?? "Untitled",
      path,
      encoding,
      originalEncoding: path === null ? null : (str(entry.originalEncoding) ?? encoding),
      original,
      revision: str(entry.revision),
      untitledNumber: untitled,
      ...(entry.gridOnly === true && path !== null ? { gridOnly: true } : {}),
    };
    const own: Entry = {};
    for (const [key, value] of Object.entries(entry)) if (!modelledKeys.has(key)) own[key] = value;
    docs.push({ tab, text: body, extras: own });
  }
  const active = str(session.active);
  return { docs, active: active && seen.has(active) ? active : (docs.at(-1)?.tab.id ?? null), extras, dropped };
}

function layoutEntry(doc: SessionDocument, extras: Entry | undefined): Entry {
  const entry: Entry = {};
  for (const [key, value] of Object.entries(extras ?? {}))
    if (!(contentKeys as readonly string[]).includes(key)) entry[key] = value;
  const tab = doc.tab;
  Object.assign(entry, {
    id: tab.id,
    name: tab.name,
    encoding: tab.encoding,
    originalEncoding: tab.originalEncoding,
    revision: tab.revision,
    untitledNumber: tab.untitledNumber,
  });
  if (tab.path !== null) entry.path = tab.path;
  // Its text was never loaded: restored, it is still shown only as a grid.
  if (tab.gridOnly) entry.gridOnly = true;
  return entry;
}

function cardsOf(doc: SessionDocument, extras: Entry | undefined): Entry {
  const content: Entry = {};
  for (const key of ["imageCards", "sealedImageCards"]) if (extras && key in extras) content[key] = extras[key];
  if (doc.imageCards !== undefined) {
    if (doc.imageCards.length > 0) content["imageCards"] = doc.imageCards;
    else delete content["imageCards"];
  }
  return content;
}

// A saved document's base is its text: said so, it does not cross twice.
function contentOf(doc: SessionDocument, extras: Entry | undefined): Entry {
  const text: Entry =
    doc.text === doc.tab.original ? { text: doc.text, originalSameAsText: true } : { text: doc.text, original: doc.tab.original };
  return { ...text, ...cardsOf(doc, extras) };
}

// What the native side holds of one document's content. The texts are kept as they are, not
// written out: comparing two strings is far cheaper than building a long document's JSON. A
// document the editor versions is known by its version instead of its text.
export interface ContentMark {
  text: string | null;
  version: unknown;
  original: string;
  cards: string;
}

export function contentMark(doc: SessionDocument, extras: Entry | undefined): ContentMark {
  const cards = cardsOf(doc, extras);
  return {
    text: doc.source ? null : doc.text,
    version: doc.source?.version,
    original: doc.tab.original,
    cards: JSON.stringify([cards["imageCards"] ?? null, cards["sealedImageCards"] ?? null]),
  };
}

function sameContent(held: ContentMark | undefined, mark: ContentMark, doc: SessionDocument): boolean {
  if (held === undefined || held.original !== mark.original || held.cards !== mark.cards) return false;
  if (held.version !== undefined && held.version === mark.version) return true;
  return held.text !== null && held.text === doc.text;
}

// The content of a changed document: an edit of the text the native side holds where one is
// known (its base kept, or now the text itself), else the whole content.
function changedContent(doc: SessionDocument, extras: Entry | undefined, held: ContentMark | undefined): Entry {
  const edit = held && held.version !== undefined ? (doc.source?.editSince(held.version) ?? null) : null;
  if (edit && held) {
    if (held.original === doc.tab.original) return { textEdit: edit, ...cardsOf(doc, extras) };
    // Saved since: the new base is the text, which the edit makes of the old one.
    if (doc.originalVersion !== undefined && doc.originalVersion === doc.source?.version)
      return { textEdit: edit, originalSameAsText: true, ...cardsOf(doc, extras) };
    // Saved since and typed on: the new base is another edit of the held text.
    const originalEdit = doc.originalVersion instanceof TextVersion ? editBetween(held.version, doc.originalVersion) : null;
    if (originalEdit) return { textEdit: edit, originalEdit, ...cardsOf(doc, extras) };
    if (doc.text === doc.tab.original) return { textEdit: edit, originalSameAsText: true, ...cardsOf(doc, extras) };
  }
  return contentOf(doc, extras);
}

export interface Update {
  session: WindowSession;
  // Documents whose content is in the update.
  changed: string[];
  // What to remember once the update is saved.
  marks: Map<string, ContentMark>;
}

// Every document is listed; only those whose content differs from `held` carry it.
export function buildUpdate(
  docs: readonly SessionDocument[],
  active: string | null,
  windowExtras: Entry,
  docExtras: ReadonlyMap<string, Entry>,
  held: ReadonlyMap<string, ContentMark>,
): Update {
  const changed: string[] = [];
  const marks = new Map<string, ContentMark>();
  const entries = docs.map((doc) => {
    const extras = docExtras.get(doc.tab.id);
    const entry = layoutEntry(doc, extras);
    const mark = contentMark(doc, extras);
    marks.set(doc.tab.id, mark);
    const before = held.get(doc.tab.id);
    if (sameContent(before, mark, doc)) return entry;
    changed.push(doc.tab.id);
    return { ...entry, ...changedContent(doc, extras, before) };
  });
  const session: WindowSession = { ...windowExtras, docs: entries };
  if (active !== null) session.active = active;
  return { session, changed, marks };
}
