// The page's behaviour: tabs, opening, saving, closing, and the messages the user sees.

import { type Bridge, BridgeUnavailableError } from "./bridge";
import type { CommandHandlers } from "./commands";
import type { CursorPlace } from "./editor_host";
import { encodingFromReply } from "./encodings";
import {
  deletedOpenText,
  overwroteText,
  recentUnavailableText,
  unknownActionText,
  unsavedChangesText,
} from "./messages";
import { readOpenReply } from "./open_rows";
import { readSaveReply, saveRequest } from "./save_request";
import type { RestoredSession, SessionDocument } from "./session/session_codec";
import { type DocumentTab, isModified, isPristineUntitled, TabModel } from "./tab_model";
import { titleText } from "./title";
import type { MessageChoice, MessageKind } from "./ui/message_bar";
import type { TabView } from "./ui/tab_bar";

// What the page needs of the editor: one text state per tab.
export interface DocumentEditor {
  add(id: string, text: string): void;
  remove(id: string): void;
  show(id: string): void;
  text(id: string): string;
  matchesBase(id: string): boolean;
  setBase(id: string, text: string): void;
  reload(id: string, text: string): void;
  cursor(): CursorPlace;
  focus(): void;
  find(): void;
}

// What the page needs of its views.
export interface PageParts {
  titleStrip: { setTitle(text: string): void };
  tabBar: { render(tabs: TabView[]): void };
  messageBar: { show(kind: MessageKind, text: string, choices?: MessageChoice[]): void; hide(): void };
  statusLine: { showCursor(place: CursorPlace): void; showDocument(path: string | null, encoding: string): void };
}

export class EditorPage {
  // The text a save writes for the document (a locked document is locked again); may refuse.
  saveTransform: ((id: string, text: string) => Promise<string>) | null = null;
  // A document was brought to the front, or left the window.
  documentShown: ((id: string) => void) | null = null;
  documentClosed: ((id: string) => void) | null = null;
  private readonly tabs: TabModel;
  private readonly saving = new Set<string>();
  // Opens folders handed to the window as its project.
  folderOpener: ((paths: string[]) => void) | null = null;
  // Told whenever the tabs may have changed, and after each save; asked before saving over a file.
  documentsChanged: (() => void) | null = null;
  saveEnded: (() => void) | null = null;
  confirmSave: ((doc: DocumentTab, text: string) => Promise<boolean>) | null = null;
  private renderedTabs = "";
  // Told whenever the tabs or a text change, so the window session can be saved.
  onSessionChange: () => void = () => {};

  constructor(
    private readonly bridge: Bridge,
    private readonly editor: DocumentEditor,
    private readonly parts: PageParts,
    newId: () => string,
  ) {
    this.tabs = new TabModel(newId);
    this.newDocument();
  }

  get openTabs(): readonly DocumentTab[] {
    return this.tabs.tabs;
  }

  get activeTab(): DocumentTab | null {
    return this.tabs.active;
  }

  isModified(doc: DocumentTab): boolean {
    return this.modified(doc);
  }

  // The editor's text or cursor changed; the tab row only needs a redraw when the text did.
  noteEditorChange(docChanged: boolean): void {
    this.refresh(docChanged);
  }

  get commands(): CommandHandlers {
    return {
      new: () => this.newDocument(),
      open: () => this.open(null),
      save: () => this.save(false),
      saveAs: () => this.save(true),
      close: () => this.closeTab(this.tabs.active?.id ?? ""),
      find: () => this.editor.find(),
      recent: () => this.parts.messageBar.show("info", recentUnavailableText),
      nextTab: () => this.showNeighbour(1),
      previousTab: () => this.showNeighbour(-1),
    };
  }

  private modified(doc: DocumentTab): boolean {
    return isModified(doc, this.editor.matchesBase(doc.id));
  }

  // Redraws the chrome; the tab row only when a tab's label or mark can have changed.
  private refresh(tabsChanged = true): void {
    if (tabsChanged) this.onSessionChange();
    const active = this.tabs.active;
    if (tabsChanged) {
      const views = this.tabs.tabs.map((doc) => ({ doc, active: doc === active, modified: this.modified(doc) }));
      // Typing changes the row only when a tab's unsaved mark flips.
      const shape = JSON.stringify(views.map((v) => [v.doc.id, v.doc.name, v.doc.path, v.active, v.modified]));
      if (shape !== this.renderedTabs) {
        this.renderedTabs = shape;
        this.parts.tabBar.render(views);
      }
      this.documentsChanged?.();
    }
    this.parts.titleStrip.setTitle(titleText(active?.name ?? null, active ? this.modified(active) : false));
    this.parts.statusLine.showCursor(this.editor.cursor());
    if (active) this.parts.statusLine.showDocument(active.path, active.encoding);
  }

  private show(doc: DocumentTab | null): void {
    if (!doc) {
      this.newDocument();
      return;
    }
    this.tabs.activate(doc.id);
    this.editor.show(doc.id);
    this.refresh();
    this.editor.focus();
    this.documentShown?.(doc.id);
  }

  textOf(id: string): string {
    return this.editor.text(id);
  }

  // Replaces a tab's text by what its file stands for (an unlocked text): not an unsaved change.
  replaceShownText(id: string, text: string): void {
    if (!this.tabs.get(id)) return;
    this.editor.add(id, text);
    if (this.tabs.active?.id === id) this.editor.show(id);
    this.refresh();
  }

  // The file changed on disk by the page's own doing (a cell edited): the tab takes it as read.
  fileReread(id: string, text: string, revision: string | null): void {
    const doc = this.tabs.get(id);
    if (!doc) return;
    doc.original = text;
    doc.revision = revision;
    this.replaceShownText(id, text);
  }

  // A new untitled tab holding text, not yet saved.
  openText(text: string): void {
    const doc = this.tabs.addUntitled();
    this.editor.add(doc.id, text);
    this.editor.setBase(doc.id, "");
    this.show(doc);
  }

  saveTab(id: string): Promise<boolean> {
    const doc = this.tabs.get(id);
    if (!doc || this.saving.has(doc.id)) return Promise.resolve(false);
    return this.saveDocument(doc, false);
  }

  private showNeighbour(step: 1 | -1): void {
    this.show(this.tabs.neighbour(step));
  }

  // The documents as the window session stores them, in tab order.
  sessionDocuments(): SessionDocument[] {
    return this.tabs.tabs.map((tab) => ({ tab, text: this.editor.text(tab.id) }));
  }

  // The documents of the stored session take the place of the fresh untitled tab.
  restoreSession(session: RestoredSession): void {
    if (session.docs.length === 0) return;
    const fresh = this.tabs.active;
    if (fresh && isPristineUntitled(fresh, this.editor.text(fresh.id)) && this.tabs.tabs.length === 1) {
      this.tabs.close(fresh.id);
      this.editor.remove(fresh.id);
    }
    this.addSessionTabs(session);
    this.show(this.tabs.get(session.active ?? "") ?? this.tabs.active ?? this.tabs.tabs.at(-1) ?? null);
  }

  // Tabs moved here from another window; the last one opened is shown.
  addTransferred(session: RestoredSession): string[] {
    const opened = this.addSessionTabs(session);
    if (opened.length > 0) this.activate(opened[opened.length - 1] as string);
    return opened;
  }

  private addSessionTabs(session: RestoredSession): string[] {
    const opened: string[] = [];
    for (const doc of session.docs) {
      if (this.tabs.get(doc.tab.id) || (doc.tab.path !== null && this.tabs.findByPath(doc.tab.path))) continue;
      this.tabs.addRestored(doc.tab);
      this.editor.add(doc.tab.id, doc.text);
      this.editor.setBase(doc.tab.id, doc.tab.original);
      opened.push(doc.tab.id);
    }
    return opened;
  }

  activate(id: string): void {
    this.show(this.tabs.get(id));
  }

  newDocument(): void {
    const doc = this.tabs.addUntitled();
    this.editor.add(doc.id, "");
    this.show(doc);
  }

  chooseEncoding(wireName: string): void {
    const doc = this.tabs.active;
    if (!doc) return;
    doc.encoding = encodingFromReply(wireName, doc.encoding);
    this.refresh();
  }

  private report(reason: unknown): void {
    const text = reason instanceof Error ? reason.message : String(reason);
    this.parts.messageBar.show(reason instanceof BridgeUnavailableError ? "warning" : "error", text);
  }

  // "open" shows the open panel; a chosen encoding is requested for every file picked.
  async open(encoding: string | null): Promise<void> {
    try {
      this.openRows(await this.bridge({ action: "open", encoding }));
    } catch (reason) {
      this.report(reason);
    }
  }

  // Files handed to this window from outside the page wait natively until asked for.
  async openPending(): Promise<void> {
    try {
      this.openRows(await this.bridge({ action: "pendingFiles" }));
    } catch (reason) {
      // The user asked for nothing here: a native side without the action yet stays quiet.
      if (reason instanceof Error && reason.message === unknownActionText) return;
      this.report(reason);
    }
  }

  // Opens the rows of "open", "projectRead" and "openPaths": one tab per file, in order.
  openRows(reply: unknown): void {
    const refusals: string[] = [];
    const folders: string[] = [];
    let last: DocumentTab | null = null;
    for (const outcome of readOpenReply(reply)) {
      if (outcome.kind === "refused") {
        refusals.push(outcome.message);
        continue;
      }
      if (outcome.kind === "folder") {
        folders.push(outcome.path);
        continue;
      }
      const existing = this.tabs.findByPath(outcome.file.path);
      if (existing) {
        last = existing;
        continue;
      }
      const replaced = this.tabs.active;
      const replace = replaced && isPristineUntitled(replaced, this.editor.text(replaced.id)) ? replaced : null;
      const doc = this.tabs.addOpened(outcome.file);
      this.editor.add(doc.id, outcome.file.text);
      if (replace) {
        this.tabs.close(replace.id);
        this.editor.remove(replace.id);
        this.tabs.activate(doc.id);
      }
      last = doc;
    }
    if (last) this.show(last);
    if (folders.length > 0) this.folderOpener?.(folders);
    if (refusals.length > 0) this.parts.messageBar.show("error", refusals.join(" "));
  }

  // A file renamed on disk: its tab follows it.
  noteRenamed(oldPath: string, path: string, name: string, revision: string | null): void {
    const doc = this.tabs.findByPath(oldPath);
    if (!doc) return;
    doc.path = path;
    doc.name = name;
    if (revision !== null) doc.revision = revision;
    this.refresh();
  }

  // A file moved to the Trash: its tab stays open, as a document without a file.
  noteDeleted(path: string): void {
    const doc = this.tabs.findByPath(path);
    if (!doc) return;
    doc.revision = null;
    this.parts.messageBar.show("info", deletedOpenText(doc.name));
  }

  isSaving(id: string): boolean {
    return this.saving.has(id);
  }

  // The file changed on disk and the tab takes its new text, as if just opened.
  reloadFromDisk(doc: DocumentTab, file: { text: string; revision: string; encoding: string }): void {
    this.editor.reload(doc.id, file.text);
    doc.original = file.text;
    doc.revision = file.revision;
    doc.encoding = file.encoding;
    doc.originalEncoding = file.encoding;
    this.refresh();
  }

  get openPaths(): string[] {
    return this.tabs.tabs.flatMap((doc) => (doc.path === null ? [] : [doc.path]));
  }

  async save(saveAs: boolean): Promise<boolean> {
    const doc = this.tabs.active;
    if (!doc || this.saving.has(doc.id)) return false;
    return this.saveDocument(doc, saveAs);
  }

  private async saveDocument(doc: DocumentTab, saveAs: boolean): Promise<boolean> {
    const shown = this.editor.text(doc.id);
    this.saving.add(doc.id);
    try {
      if (!saveAs && this.confirmSave && !(await this.confirmSave(doc, shown))) return false;
      const text = this.saveTransform ? await this.saveTransform(doc.id, shown) : shown;
      const reply = await this.bridge(saveRequest(doc, text, this.tabs.otherPaths(doc.id), saveAs));
      const outcome = readSaveReply(reply, doc.encoding);
      if (outcome.kind === "cancelled") return false;
      this.tabs.markSaved(doc.id, { ...outcome, text });
      this.editor.setBase(doc.id, shown);
      if (outcome.overwrote) this.parts.messageBar.show("warning", overwroteText(outcome.name));
      else this.parts.messageBar.hide();
      return true;
    } catch (reason) {
      this.report(reason);
      return false;
    } finally {
      this.saving.delete(doc.id);
      this.refresh();
      this.saveEnded?.();
    }
  }

  closeTab(id: string): void {
    const doc = this.tabs.get(id);
    if (!doc) return;
    if (!this.modified(doc)) {
      this.discard(doc);
      return;
    }
    this.show(doc);
    this.parts.messageBar.show("warning", unsavedChangesText(doc.name), [
      {
        label: "Save",
        primary: true,
        run: () => {
          void this.saveDocument(doc, false).then((saved) => saved && this.discard(doc));
        },
      },
      { label: "Don\u2019t Save", run: () => this.discard(doc) },
      { label: "Cancel", run: () => this.editor.focus() },
    ]);
  }

  // Closing the last tab leaves a fresh untitled one: the window always shows an editor.
  private discard(doc: DocumentTab): void {
    const next = this.tabs.close(doc.id);
    this.editor.remove(doc.id);
    this.documentClosed?.(doc.id);
    this.show(next);
  }
}
