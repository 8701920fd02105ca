// Open documents follow their files: the window watches the documents' files, and when one
// changes on disk a clean tab takes the new text while a tab with edits asks first.

import type { Bridge } from "../bridge";
import type { Comparison } from "../changes/diff_pane";
import { encodingFromReply } from "../encodings";
import type { DocumentTab } from "../tab_model";
import type { PageMessage } from "../message_center";
import type { MessageChoice } from "../ui/message_bar";
import {
  changedBeforeSaveText,
  changedOnDiskText,
  deletedOnDiskText,
  onDiskLabel,
  yoursLabel,
} from "./disk_text";
import { type FileState, readFileStates } from "./file_states";

type Present = Extract<FileState, { state: "present" }>;

export interface DiskDocuments {
  readonly openTabs: readonly DocumentTab[];
  isModified(doc: DocumentTab): boolean;
  isSaving(id: string): boolean;
  textOf(id: string): string;
  reloadFromDisk(doc: DocumentTab, file: { text: string; revision: string; encoding: string; digest: string | null }): void;
  closeTab(id: string): void;
}

export interface DiskChangesParts {
  bridge: Bridge;
  documents: DiskDocuments;
  // A message of one document: shown while that document is in front.
  say(owner: string, message: PageMessage): void;
  compare: (comparison: Comparison) => void;
  later?: (run: () => void, ms: number) => void;
}

// A file that was being replaced when it was read is asked about again after this long.
const retryDelayMs = 300;

export class DiskChanges {
  private sentList: string | null = null;
  private checking = false;
  private checkAgain = false;
  private retryPending = false;
  // Documents with an open question: the file revision asked about (null: the file is gone).
  private readonly asked = new Map<string, string | null>();

  constructor(private readonly parts: DiskChangesParts) {}

  // The watch list follows the set of open files; an unchanged set is not sent again.
  syncWatchList(): void {
    const paths = [...new Set(this.docsWithFiles().map((doc) => doc.path as string))].sort();
    const key = JSON.stringify(paths);
    if (key === this.sentList) return;
    this.sentList = key;
    // A window without watching still edits; nothing to tell the user.
    this.parts.bridge({ action: "watchFiles", paths }).catch(() => undefined);
  }

  // After a save ends, a check that had to skip that document runs again.
  saveEnded(): void {
    if (this.checkAgain && !this.checking) void this.check();
  }

  // Something changed on disk: compare every open file with the revision its tab holds.
  async check(): Promise<void> {
    if (this.checking) {
      this.checkAgain = true;
      return;
    }
    const docs = this.docsWithFiles();
    // A document being saved is asked about once its save has answered.
    const asked = docs.filter((doc) => !this.parts.documents.isSaving(doc.id));
    this.checkAgain = asked.length < docs.length;
    if (asked.length === 0) return;
    this.checking = true;
    const sent = asked.map((doc) => ({ doc, path: doc.path as string, revision: doc.revision ?? "" }));
    try {
      const reply = await this.parts.bridge({
        action: "inspectFiles",
        files: sent.map(({ doc, path, revision }) => ({
          path,
          revision,
          encoding: doc.originalEncoding ?? doc.encoding,
        })),
      });
      const states = readFileStates(reply);
      for (const { doc, path, revision } of sent) {
        const state = states.find((s) => s.path === path);
        // The tab moved on meanwhile (saved, renamed, closed): this answer is about the past.
        if (!state || doc.path !== path || (doc.revision ?? "") !== revision) continue;
        if (!this.parts.documents.openTabs.includes(doc)) continue;
        this.apply(doc, state);
      }
    } catch {
      // Nothing the user asked for: the next change on disk asks again.
    } finally {
      this.checking = false;
      if (this.checkAgain) {
        this.checkAgain = false;
        void this.check();
      }
    }
  }

  private apply(doc: DocumentTab, state: FileState): void {
    switch (state.state) {
      case "present":
        if (this.parts.documents.isModified(doc)) this.notify(doc, state);
        else this.reload(doc, state);
        return;
      case "missing":
        // A tab already without its file (kept open after a delete) is not asked about again.
        if (doc.revision !== null) this.notify(doc, null);
        return;
      case "retry":
        this.retrySoon();
        return;
      default:
        return;
    }
  }

  private reload(doc: DocumentTab, file: Present): void {
    const encoding = encodingFromReply(file.encoding, doc.originalEncoding ?? doc.encoding);
    this.parts.documents.reloadFromDisk(doc, { text: file.text, revision: file.revision, encoding, digest: file.digest ?? null });
  }

  private retrySoon(): void {
    if (this.retryPending) return;
    this.retryPending = true;
    (this.parts.later ?? ((run, ms) => void setTimeout(run, ms)))(() => {
      this.retryPending = false;
      void this.check();
    }, retryDelayMs);
  }

  // Each document has its own question, shown with it; the same change is not asked twice.
  private notify(doc: DocumentTab, file: Present | null): void {
    const revision = file?.revision ?? null;
    if (this.asked.has(doc.id) && this.asked.get(doc.id) === revision) return;
    this.asked.set(doc.id, revision);
    this.ask(doc, file);
  }

  private ask(doc: DocumentTab, file: Present | null): void {
    const done = (run: () => void) => () => {
      this.asked.delete(doc.id);
      run();
    };
    const choices: MessageChoice[] = file
      ? [
          { label: "Reload", primary: true, run: done(() => this.reload(doc, file)) },
          { label: "Keep Mine", run: done(() => this.keepMine(doc, file)) },
          {
            label: "Compare",
            run: () => {
              this.compareWithDisk(doc, file.text);
              this.ask(doc, file);
            },
          },
        ]
      : [
          { label: "Keep Open", primary: true, run: done(() => (doc.revision = null)) },
          { label: "Close", run: done(() => this.parts.documents.closeTab(doc.id)) },
        ];
    const text = file ? changedOnDiskText(doc.name) : deletedOnDiskText(doc.name);
    // Dismissed without a choice: the question goes; the next change on disk asks again.
    this.parts.say(doc.id, { kind: "warning", text, choices, dismissed: () => this.asked.delete(doc.id) });
  }

  // The tab keeps its text and now counts the file's new content as what it was loaded from, so a
  // later save writes over it without asking again.
  private keepMine(doc: DocumentTab, file: Present): void {
    doc.revision = file.revision;
    doc.original = file.text;
    doc.digest = file.digest ?? null;
  }

  private compareWithDisk(doc: DocumentTab, diskText: string): void {
    this.parts.compare({
      title: doc.name,
      before: diskText,
      after: this.parts.documents.textOf(doc.id),
      beforeLabel: onDiskLabel,
      afterLabel: yoursLabel,
    });
  }

  // Before a save over the document's file: when another program changed it since it was
  // loaded, the user chooses between writing over it, comparing and not saving.
  async confirmSave(doc: DocumentTab, text: string): Promise<boolean> {
    if (doc.path === null || doc.revision === null) return true;
    let state: FileState | undefined;
    try {
      const reply = await this.parts.bridge({
        action: "inspectFiles",
        files: [{ path: doc.path, revision: doc.revision, encoding: doc.originalEncoding ?? doc.encoding }],
      });
      state = readFileStates(reply)[0];
    } catch {
      // The save itself reports what goes wrong with the file.
      return true;
    }
    if (!state || state.state !== "present") return true;
    const disk = state.text;
    return new Promise<boolean>((resolve) => {
      const ask = (): void =>
        this.parts.say(doc.id, {
          kind: "warning",
          text: changedBeforeSaveText(doc.name),
          choices: [
            { label: "Overwrite", primary: true, run: () => resolve(true) },
            {
              label: "Compare",
              run: () => {
                this.parts.compare({ title: doc.name, before: disk, after: text, beforeLabel: onDiskLabel, afterLabel: yoursLabel });
                ask();
              },
            },
            { label: "Cancel", run: () => resolve(false) },
          ],
          dismissed: () => resolve(false),
        });
      ask();
    });
  }

  private docsWithFiles(): DocumentTab[] {
    return this.parts.documents.openTabs.filter((doc) => doc.path !== null);
  }
}
