// The Local History panel of the active document: its earlier versions, newest first, each
// compared with the current text; Restore puts one back as a single undoable edit.

import type { Bridge } from "../bridge";
import type { Comparison } from "../changes/diff_pane";
import { isLockedText } from "../locked/locked_text";
import { Dialog } from "../ui/dialog";
import { el } from "../ui/dom";
import type { MessageKind } from "../ui/message_bar";
import { historyKey, readHistoryReply, type Snapshot, snapshotLabel } from "./history_rows";

export const lockedHistoryText = "Locked documents keep no local history.";
export const noHistoryText = "No earlier versions yet.";
export const clearHistoryQuestion = "Clear the local history of this document? Its earlier versions are removed for good.";

export interface HistoryDocument {
  id: string;
  name: string;
  path: string | null;
}

export interface HistoryHost {
  bridge: Bridge;
  document(id: string): HistoryDocument | null;
  text(id: string): string;
  // The whole text replaced as one undoable edit of the tab, which is shown first.
  restore(id: string, text: string): void;
  compare(comparison: Comparison): void;
  closeCompare(): void;
  message(kind: MessageKind, text: string): void;
}

export class HistoryPanel {
  readonly element: HTMLElement;
  private readonly title: HTMLElement;
  private readonly list: HTMLElement;
  private readonly note: HTMLElement;
  private readonly snapshotButton: HTMLButtonElement;
  private readonly clearButton: HTMLButtonElement;
  private docId: string | null = null;

  constructor(private readonly host: HistoryHost) {
    this.title = el("span", "history-title");
    this.snapshotButton = this.button("Snapshot Now", () => void this.snapshotNow());
    this.clearButton = this.button("Clear History\u2026", () => this.askClear());
    const close = this.button("Close", () => this.close());
    this.note = el("div", "history-note");
    this.list = el("div", "history-list");
    this.element = el("aside", "history-panel", [
      el("div", "history-head", [this.title, close]),
      el("div", "history-actions", [this.snapshotButton, this.clearButton]),
      this.note,
      this.list,
    ]);
    this.element.hidden = true;
  }

  private button(label: string, run: () => void): HTMLButtonElement {
    const node = el("button", "search-button", [label]);
    node.type = "button";
    node.addEventListener("click", run);
    return node;
  }

  get openFor(): string | null {
    return this.element.hidden ? null : this.docId;
  }

  async open(id: string): Promise<void> {
    const doc = this.host.document(id);
    if (!doc) return;
    this.docId = id;
    this.element.hidden = false;
    this.title.textContent = `Local History \u2014 ${doc.name}`;
    await this.reload();
  }

  close(): void {
    this.element.hidden = true;
    this.docId = null;
    this.host.closeCompare();
  }

  private current(): HistoryDocument | null {
    return this.docId === null ? null : this.host.document(this.docId);
  }

  private async reload(): Promise<void> {
    const doc = this.current();
    if (!doc) return;
    const locked = isLockedText(this.host.text(doc.id));
    this.snapshotButton.disabled = locked;
    this.clearButton.disabled = locked;
    this.list.replaceChildren();
    if (locked) {
      this.note.textContent = lockedHistoryText;
      return;
    }
    let snapshots: Snapshot[];
    try {
      snapshots = readHistoryReply(await this.host.bridge({ action: "historyList", key: historyKey(doc) }));
    } catch (reason) {
      this.note.textContent = reason instanceof Error ? reason.message : String(reason);
      return;
    }
    this.note.textContent = snapshots.length === 0 ? noHistoryText : "";
    this.list.replaceChildren(...snapshots.map((snapshot) => this.row(doc, snapshot)));
  }

  private row(doc: HistoryDocument, snapshot: Snapshot): HTMLElement {
    const restore = this.button("Restore", () => void this.restore(snapshot));
    restore.classList.add("history-restore");
    const show = el("button", "history-row", [el("span", "history-time", [snapshotLabel(snapshot)]), el("span", "history-name", [snapshot.name])]);
    show.type = "button";
    show.addEventListener("click", () => {
      for (const node of this.list.querySelectorAll(".history-item.selected")) node.classList.remove("selected");
      item.classList.add("selected");
      this.host.compare({
        title: `${doc.name} \u2014 Local History`,
        before: snapshot.text,
        after: this.host.text(doc.id),
        beforeLabel: snapshotLabel(snapshot),
        afterLabel: "Current",
      });
    });
    const item = el("div", "history-item", [show, restore]);
    return item;
  }

  // Records the current text as a version; false (with the reason shown) when that fails.
  private async keepCurrent(doc: HistoryDocument): Promise<boolean> {
    try {
      await this.host.bridge({ action: "historySnapshot", key: historyKey(doc), name: doc.name, text: this.host.text(doc.id) });
      return true;
    } catch (reason) {
      this.host.message("error", reason instanceof Error ? reason.message : String(reason));
      return false;
    }
  }

  private async snapshotNow(): Promise<void> {
    const doc = this.current();
    if (!doc) return;
    await this.keepCurrent(doc);
    await this.reload();
  }

  // The current text is kept first, so the restore itself can be undone from the history too.
  private async restore(snapshot: Snapshot): Promise<void> {
    const doc = this.current();
    if (!doc || !(await this.keepCurrent(doc))) return;
    this.host.closeCompare();
    this.host.restore(doc.id, snapshot.text);
    await this.reload();
  }

  private askClear(): void {
    const doc = this.current();
    if (!doc) return;
    const dialog = new Dialog("Clear Local History", "history-clear-dialog");
    dialog.body.append(el("p", "dialog-text", [clearHistoryQuestion]));
    dialog.setButtons([
      { label: "Cancel", run: () => dialog.close() },
      {
        label: "Clear History",
        primary: true,
        run: async () => {
          await dialog.busy(() => this.host.bridge({ action: "purgeHistory", key: historyKey(doc) }));
          dialog.close();
          this.host.closeCompare();
          await this.reload();
        },
      },
    ]);
    dialog.open();
  }
}
