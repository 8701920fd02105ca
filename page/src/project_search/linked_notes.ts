// The notes of the project that link to the active Markdown note with [[its name]], and the
// notes it links to, as a row of buttons under the editor.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import type { SearchText } from "./search_query";

// The targets of a text's wiki links: [[target]], [[target|label]], [[target#part]].
export function linkTargets(text: string): string[] {
  const out: string[] = [];
  for (const m of text.matchAll(/\[\[([^\]|#\n]+)(?:[#|][^\]\n]*)?\]\]/g)) {
    const target = (m[1] ?? "").trim();
    if (target !== "") out.push(target);
  }
  return out;
}

// A link names a note by its file name, with or without the extension, in any letter case.
export function noteStem(name: string): string {
  return name.replace(/\.(md|markdown|txt|text)$/i, "").toLowerCase();
}

function targetStem(target: string): string {
  return noteStem(target.split("/").pop() ?? target);
}

export interface LinkedNote {
  name: string;
  path: string;
  direction: "to" | "from";
}

// Notes linking to the active note first, then those it links to; each note once.
export function linkedNotes(active: { name: string; path: string; text: string }, notes: readonly SearchText[]): LinkedNote[] {
  const stem = noteStem(active.name);
  const out: LinkedNote[] = [];
  const seen = new Set<string>([active.path]);
  for (const note of notes)
    if (!seen.has(note.path) && linkTargets(note.text).some((target) => targetStem(target) === stem)) {
      seen.add(note.path);
      out.push({ name: note.name, path: note.path, direction: "from" });
    }
  const wanted = new Set(linkTargets(active.text).map(targetStem));
  for (const note of notes)
    if (!seen.has(note.path) && wanted.has(noteStem(note.name))) {
      seen.add(note.path);
      out.push({ name: note.name, path: note.path, direction: "to" });
    }
  return out;
}

export interface LinkedNotesHost {
  bridge: Bridge;
  // Open Markdown documents with their current text (the native side leaves them out).
  openNotes(): SearchText[];
  open(path: string): void;
}

export class LinkedNotesBar {
  readonly element: HTMLElement;
  private generation = 0;

  constructor(private readonly host: LinkedNotesHost) {
    this.element = el("div", "linked-notes");
    this.element.hidden = true;
  }

  // The active document changed, or was saved. Its text is read only for a note: written out,
  // a long document's text holds the page for tens of milliseconds.
  async show(active: { name: string; path: string | null; text(): string } | null): Promise<void> {
    const generation = (this.generation += 1);
    if (!active || active.path === null || !/\.(md|markdown)$/i.test(active.name)) {
      this.element.hidden = true;
      return;
    }
    const open = this.host.openNotes();
    let notes: SearchText[] = [];
    try {
      const reply = (await this.host.bridge({ action: "projectNotes", openPaths: open.map((note) => note.path) })) as { documents?: unknown };
      if (Array.isArray(reply?.documents))
        notes = reply.documents.filter((row): row is SearchText => typeof row?.path === "string" && typeof row?.text === "string");
    } catch {
      // Without a project there are no linked notes to show.
    }
    if (generation !== this.generation) return;
    const linked = linkedNotes({ name: active.name, path: active.path, text: active.text() }, [...notes, ...open]);
    this.element.hidden = linked.length === 0;
    this.element.replaceChildren(
      el("span", "linked-notes-title", ["Linked notes"]),
      ...linked.map((note) => {
        const button = el("button", "linked-note", [note.direction === "from" ? `\u2190 ${note.name}` : `${note.name} \u2192`]);
        button.type = "button";
        button.title = note.path;
        button.addEventListener("click", () => this.host.open(note.path));
        return button;
      }),
    );
  }
}
