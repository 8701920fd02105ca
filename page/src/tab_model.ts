// The open documents of the window, in tab order, and which one is active.

import { defaultEncoding } from "./encodings";

export interface DocumentTab {
  readonly id: string;
  name: string;
  // The file the document was opened from or saved to; null while untitled.
  path: string | null;
  // The encoding the next save writes.
  encoding: string;
  // The encoding the file was loaded or last saved in; null while untitled.
  originalEncoding: string | null;
  // What the page last loaded from or saved to the file: the base the native side compares with.
  original: string;
  // SHA-256 of the file's bytes that `original` was read from or saved as: a save sends it in
  // place of `original`. Absent when unknown.
  digest?: string | null;
  // A table too long to edit as text: shown only in the grid, never saved as text.
  gridOnly?: boolean;
  revision: string | null;
  // Numbers "Untitled 2", "Untitled 3", ...; 0 once the document has a file.
  untitledNumber: number;
}

export interface OpenedFile {
  name: string;
  path: string;
  text: string;
  encoding: string;
  revision: string | null;
  digest?: string | null;
  gridOnly?: boolean;
  // The document's image cards as the read answered them, when it has any.
  imageCards?: unknown[];
}

export const untitledName = "Untitled";

export function untitledLabel(n: number): string {
  return n <= 1 ? untitledName : `${untitledName} ${n}`;
}

export class TabModel {
  private docs: DocumentTab[] = [];
  private activeId: string | null = null;

  constructor(private readonly newId: () => string) {}

  get tabs(): readonly DocumentTab[] {
    return this.docs;
  }

  get active(): DocumentTab | null {
    return this.docs.find((doc) => doc.id === this.activeId) ?? null;
  }

  get(id: string): DocumentTab | null {
    return this.docs.find((doc) => doc.id === id) ?? null;
  }

  findByPath(path: string): DocumentTab | null {
    return this.docs.find((doc) => doc.path === path) ?? null;
  }

  // The lowest number not taken by another untitled tab, so closing "Untitled 2" frees it.
  private nextUntitledNumber(): number {
    const taken = new Set(this.docs.map((doc) => doc.untitledNumber));
    let n = 1;
    while (taken.has(n)) n += 1;
    return n;
  }

  addUntitled(): DocumentTab {
    const n = this.nextUntitledNumber();
    return this.insert({
      id: this.newId(),
      name: untitledLabel(n),
      path: null,
      encoding: defaultEncoding,
      originalEncoding: null,
      original: "",
      revision: null,
      untitledNumber: n,
    });
  }

  addOpened(file: OpenedFile): DocumentTab {
    return this.insert({
      id: this.newId(),
      name: file.name,
      path: file.path,
      encoding: file.encoding,
      originalEncoding: file.encoding,
      original: file.text,
      digest: file.digest ?? null,
      ...(file.gridOnly ? { gridOnly: true } : {}),
      revision: file.revision,
      untitledNumber: 0,
    });
  }

  // A tab of a restored or handed-over session, with its own id, after the others.
  addRestored(doc: DocumentTab): DocumentTab {
    this.docs.push(doc);
    return doc;
  }

  // New tabs open right of the active one, as editors usually do.
  private insert(doc: DocumentTab): DocumentTab {
    const at = this.docs.findIndex((d) => d.id === this.activeId);
    this.docs.splice(at < 0 ? this.docs.length : at + 1, 0, doc);
    this.activeId = doc.id;
    return doc;
  }

  activate(id: string): boolean {
    if (!this.get(id)) return false;
    this.activeId = id;
    return true;
  }

  // The tab to show after closing: the right neighbour, else the left one.
  close(id: string): DocumentTab | null {
    const at = this.docs.findIndex((doc) => doc.id === id);
    if (at < 0) return this.active;
    this.docs.splice(at, 1);
    if (this.activeId === id) {
      const next = this.docs[Math.min(at, this.docs.length - 1)];
      this.activeId = next ? next.id : null;
    }
    return this.active;
  }

  // The neighbour tab in the given direction, wrapping around.
  neighbour(step: 1 | -1): DocumentTab | null {
    if (this.docs.length === 0) return null;
    const at = Math.max(0, this.docs.findIndex((doc) => doc.id === this.activeId));
    return this.docs[(at + step + this.docs.length) % this.docs.length] ?? null;
  }

  // Becomes the file it was saved to.
  markSaved(
    id: string,
    saved: { path: string; name: string; encoding: string; revision: string | null; digest?: string | null; text: string },
  ): void {
    const doc = this.get(id);
    if (!doc) return;
    doc.path = saved.path;
    doc.name = saved.name;
    doc.encoding = saved.encoding;
    doc.originalEncoding = saved.encoding;
    doc.original = saved.text;
    doc.digest = saved.digest ?? null;
    doc.revision = saved.revision;
    doc.untitledNumber = 0;
  }

  // Paths of the other tabs, so Save As can refuse a file that is open elsewhere.
  otherPaths(id: string): string[] {
    return this.docs.filter((doc) => doc.id !== id && doc.path !== null).map((doc) => doc.path as string);
  }
}

// Unsaved when the text differs from what the file holds, or a save would write another encoding.
export function isModified(doc: DocumentTab, textMatchesOriginal: boolean): boolean {
  if (!textMatchesOriginal) return true;
  return doc.path !== null && doc.originalEncoding !== null && doc.encoding !== doc.originalEncoding;
}

// A fresh untitled tab nobody typed into, which an opened file may replace.
export function isPristineUntitled(doc: DocumentTab, text: string): boolean {
  return doc.path === null && text === "" && doc.original === "";
}
