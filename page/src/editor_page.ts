// The page's behaviour: tabs, opening, saving, closing, and the messages the user sees.

import { type Bridge, type BridgeMessage, BridgeUnavailableError } from "./bridge";
import type { Command } from "./commands";
import type { CursorPlace, DocumentShape } from "./editor_host";
import { encodingFromReply } from "./encodings";
import {
  deletedOpenText,
  gridOnlyText,
  lineTooLongText,
  openFailedText,
  openingFilesText,
  openingText,
  overwroteText,
  savingText,
  sessionTextUnknownText,
  unknownActionText,
  unsavedChangesText,
} from "./messages";
import { MessageCenter, type PageMessage } from "./message_center";
import { readOpenReply } from "./open_rows";
import { readSaveReply, saveRequest, sessionSaveRequest } from "./save_request";
import type { RestoredSession, SessionDocument, TextSource } from "./session/session_codec";
import type { SessionEdits } from "./session/text_edits";
import { type DocumentTab, isModified, isPristineUntitled, type OpenedFile, TabModel } from "./tab_model";
import { longestLine, longestLineShown } from "./line_breaks";
import { partLength, sendLongTexts, takeText } from "./text_transfer";
import { titleText } from "./title";
import { isLockedText } from "./locked/locked_text";
import type { MessageChoice, MessageKind } from "./ui/message_bar";
import type { TabView } from "./ui/tab_bar";

// Far more than a locked text's first and last lines.
const lockedEndsLength = 4096;

// What the page needs of the editor: one text state per tab.
export interface DocumentEditor {
  // name: the file name, which chooses the language.
  add(id: string, text: string, name: string): void;
  remove(id: string): void;
  show(id: string): void;
  text(id: string): string;
  // What tells whether the text is locked, read from its ends (lockedTextEnds).
  ends?(id: string, length: number): string | null;
  // The text read only when needed, with a version for comparing it cheaply.
  textSource?(id: string): (TextSource & { text(): string }) | null;
  matchesBase(id: string): boolean;
  // version: the textSource version the text was written out from, if it was.
  setBase(id: string, text: string, version?: unknown): void;
  rename(id: string, name: string): void;
  reload(id: string, text: string): void;
  cursor(): CursorPlace;
  shape(): DocumentShape;
  focus(): void;
  find(): void;
  // The shown document's cursor to the start of a line (1-based), scrolled into view.
  goToLine(line: number): void;
}

// What the page needs of its views.
export interface PageParts {
  titleStrip: { setTitle(text: string): void };
  tabBar: { render(tabs: TabView[]): void };
  messageBar: { show(kind: MessageKind, text: string, choices?: MessageChoice[]): void; hide(): void };
  statusLine: {
    showCursor(place: CursorPlace): void;
    showShape(shape: DocumentShape): void;
    showDocument(path: string | null, encoding: string): void;
    // What the page is busy with (opening, saving), or null when nothing.
    showProgress(text: string | null): void;
  };
}

export class EditorPage {
  // The text a save writes for the document (a locked document is locked again); may refuse.
  saveTransform: ((id: string, text: string) => Promise<string>) | null = null;
  // A document was brought to the front, or left the window.
  documentShown: ((id: string) => void) | null = null;
  documentClosed: ((id: string) => void) | null = null;
  // A file opened in a new tab, and a document written (`transformed`: not as shown, e.g. locked).
  documentOpened: ((id: string, file: OpenedFile) => void) | null = null;
  documentSaved: ((doc: DocumentTab, transformed: boolean) => void) | null = null;
  // A tab of the stored session with the keys the page does not model (its image cards), and
  // the cards the session keeps of a tab (undefined: what it had).
  documentRestored: ((id: string, extras: Record<string, unknown>) => void) | null = null;
  sessionCards: ((id: string) => unknown[] | undefined) | null = null;
  // The edits that make the window session's stored texts of a document into its text now, by
  // the session version each is of.
  sessionEdits: ((id: string) => SessionEdits) | null = null;
  private readonly tabs: TabModel;
  private readonly saving = new Set<string>();
  // The text each tab was last saved as, with the editor's version of it.
  private readonly savedVersions = new Map<string, { text: string; version: unknown }>();
  private readonly savesEnded: (() => void)[] = [];
  private readonly messages = new MessageCenter();
  // Opens folders handed to the window as its project.
  folderOpener: ((paths: string[]) => void) | null = null;
  // Told whenever the tabs may have changed, and after each save; asked before saving over a file.
  documentsChanged: (() => void) | null = null;
  saveEnded: (() => void) | null = null;
  // Shows the full list of recent files and folders.
  showRecent: (() => void) | null = null;
  // A file was opened, saved or renamed here: the recent lists hear of it.
  usedFile: ((path: string, previousPath: string | null) => void) | null = null;
  // The active tab changed (or the window has none).
  activeChanged: ((doc: DocumentTab | null) => void) | null = null;
  private shownActive: string | null | undefined = undefined;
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
    const active = this.tabs.active;
    if (docChanged && active) {
      const before = this.messages.visible(active.id);
      this.messages.edited(active.id);
      if (before !== this.messages.visible(active.id)) this.showMessage();
    }
    this.refresh(docChanged);
  }

  // The page's own commands; the editor's are added beside them. The keys of the menu
  // commands are the native menus' (the user may change them): the page binds none of them.
  get commands(): Command[] {
    return [
      { word: "new", label: "New File", hint: "Ctrl+N", run: () => this.newDocument() },
      { word: "open", label: "Open Files\u2026", hint: "Ctrl+O", run: () => this.open(null) },
      { word: "save", label: "Save", hint: "Ctrl+S", run: () => this.save(false) },
      { word: "saveAs", label: "Save As\u2026", hint: "Ctrl+Shift+S", run: () => this.save(true) },
      { word: "close", label: "Close Tab", hint: "Ctrl+W", run: () => this.closeTab(this.tabs.active?.id ?? "") },
      { word: "find", label: "Find\u2026", hint: "Ctrl+F", run: () => this.editor.find() },
      { word: "recent", label: "Recent Files", run: () => this.showRecent?.() },
      { word: "nextTab", label: "Next Tab", keys: ["Ctrl+PageDown", "Ctrl+Tab"], run: () => this.showNeighbour(1) },
      {
        word: "previousTab",
        label: "Previous Tab",
        keys: ["Ctrl+PageUp", "Ctrl+Shift+Tab"],
        run: () => this.showNeighbour(-1),
      },
    ];
  }

  // A message of a document (or of the window, owner null), shown while it is the one to show.
  say(owner: string | null, message: PageMessage): void {
    this.messages.show(owner, message);
    this.showMessage();
  }

  // The user dismissed the message the bar shows.
  dismissMessage(): void {
    const shown = this.messages.visible(this.tabs.active?.id ?? null);
    if (shown) this.messages.dismiss(shown.owner);
    this.showMessage();
  }

  clearMessage(owner: string | null): void {
    this.messages.clear(owner);
    this.showMessage();
  }

  private showMessage(): void {
    const shown = this.messages.visible(this.tabs.active?.id ?? null);
    if (!shown) {
      this.parts.messageBar.hide();
      return;
    }
    const { owner, message } = shown;
    // A choice answers the message, so it goes first.
    const choices = (message.choices ?? []).map((choice) => ({
      ...choice,
      run: () => {
        this.messages.clear(owner);
        this.showMessage();
        choice.run();
      },
    }));
    this.parts.messageBar.show(message.kind, message.text, choices);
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
    if ((active?.id ?? null) !== this.shownActive) {
      this.shownActive = active?.id ?? null;
      this.activeChanged?.(active);
    }
    this.parts.titleStrip.setTitle(titleText(active?.name ?? null, active ? this.modified(active) : false));
    this.parts.statusLine.showCursor(this.editor.cursor());
    this.parts.statusLine.showShape(this.editor.shape());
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
    this.showMessage();
    this.editor.focus();
    this.documentShown?.(doc.id);
  }

  textOf(id: string): string {
    return this.editor.text(id);
  }

  // Whether the tab holds a locked text, told by the text's ends where the editor gives them:
  // a long text is not written out for it.
  holdsLockedText(id: string): boolean {
    return isLockedText(this.editor.ends?.(id, lockedEndsLength) ?? this.editor.text(id));
  }

  // Replaces a tab's text by what its file stands for (an unlocked text): not an unsaved change.
  replaceShownText(id: string, text: string): void {
    if (!this.tabs.get(id)) return;
    this.editor.add(id, text, this.tabs.get(id)?.name ?? "");
    if (this.tabs.active?.id === id) this.editor.show(id);
    this.refresh();
  }

  // The file changed on disk by the page's own doing (a cell edited): the tab takes it as read.
  fileReread(id: string, text: string, revision: string | null, digest: string | null = null): void {
    const doc = this.tabs.get(id);
    if (!doc) return;
    doc.original = text;
    doc.digest = digest;
    doc.revision = revision;
    this.replaceShownText(id, text);
  }

  // A new untitled tab holding text, not yet saved.
  openText(text: string): void {
    const doc = this.tabs.addUntitled();
    this.editor.add(doc.id, text, doc.name);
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
    return this.tabs.tabs.map((tab) => {
      const imageCards = this.sessionCards?.(tab.id);
      const source = this.editor.textSource?.(tab.id);
      if (!source) return { tab, text: this.editor.text(tab.id), imageCards };
      const saved = this.savedVersions.get(tab.id);
      // A long text is written out only when the session needs it.
      let text: string | null = null;
      return {
        tab,
        imageCards,
        source,
        ...(saved && saved.text === tab.original ? { originalVersion: saved.version } : {}),
        get text() {
          return (text ??= source.text());
        },
      };
    });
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
      this.editor.add(doc.tab.id, doc.text, doc.tab.name);
      this.editor.setBase(doc.tab.id, doc.tab.original);
      this.documentRestored?.(doc.tab.id, doc.extras);
      opened.push(doc.tab.id);
    }
    return opened;
  }

  activate(id: string): void {
    this.show(this.tabs.get(id));
  }

  newDocument(): void {
    const doc = this.tabs.addUntitled();
    this.editor.add(doc.id, "", doc.name);
    this.show(doc);
  }

  chooseEncoding(wireName: string): void {
    const doc = this.tabs.active;
    if (!doc) return;
    doc.encoding = encodingFromReply(wireName, doc.encoding);
    this.refresh();
  }

  private report(owner: string | null, reason: unknown): void {
    const text = reason instanceof Error ? reason.message : String(reason);
    this.say(owner, { kind: reason instanceof BridgeUnavailableError ? "warning" : "error", text });
  }

  // "open" shows the open panel; a chosen encoding is requested for every file picked.
  async open(encoding: string | null): Promise<void> {
    try {
      await this.openRows(await this.busy(openingFilesText, this.bridge({ action: "open", encoding })));
    } catch (reason) {
      this.report(null, reason);
    }
  }

  // Files handed to this window from outside the page wait natively until asked for.
  async openPending(): Promise<void> {
    try {
      await this.openRows(await this.busy(openingFilesText, this.bridge({ action: "pendingFiles" })));
    } catch (reason) {
      // The user asked for nothing here: a native side without the action yet stays quiet.
      if (reason instanceof Error && reason.message === unknownActionText) return;
      this.report(null, reason);
    }
  }

  // Shows what the page waits for in the status line until the work is done.
  private async busy<T>(text: string, work: Promise<T>): Promise<T> {
    this.parts.statusLine.showProgress(text);
    try {
      return await work;
    } finally {
      this.parts.statusLine.showProgress(null);
    }
  }

  // Opens the rows of "open", "projectRead" and "openPaths": one tab per file, in order.
  async openRows(reply: unknown): Promise<void> {
    const refusals: string[] = [];
    const folders: string[] = [];
    let last: DocumentTab | null = null;
    let lastLine: number | null = null;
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
        lastLine = outcome.line;
        continue;
      }
      const { file, parts } = outcome;
      if (parts) {
        try {
          file.text = await this.busy(
            openingText(file.name, 0),
            takeText(this.bridge, parts, (done, total) =>
              this.parts.statusLine.showProgress(openingText(file.name, Math.floor((100 * done) / total))),
            ),
          );
        } catch (reason) {
          refusals.push(openFailedText(file.name, reason instanceof Error ? reason.message : String(reason)));
          continue;
        }
      }
      const tooLong = longestLine(file.text) > longestLineShown;
      if (tooLong) {
        refusals.push(lineTooLongText(file.name));
        continue;
      }
      const replaced = this.tabs.active;
      const replace = replaced && isPristineUntitled(replaced, this.editor.text(replaced.id)) ? replaced : null;
      const doc = this.tabs.addOpened(file);
      this.editor.add(doc.id, file.text, file.name);
      if (file.path !== null) this.usedFile?.(file.path, null);
      this.documentOpened?.(doc.id, file);
      if (replace) {
        this.tabs.close(replace.id);
        this.editor.remove(replace.id);
        this.tabs.activate(doc.id);
      }
      last = doc;
      lastLine = outcome.line;
    }
    if (last) this.show(last);
    if (last && lastLine !== null) this.editor.goToLine(lastLine);
    if (folders.length > 0) this.folderOpener?.(folders);
    if (refusals.length > 0) this.say(null, { kind: "error", text: refusals.join(" ") });
  }

  // A file renamed on disk: its tab follows it.
  noteRenamed(oldPath: string, path: string, name: string, revision: string | null): void {
    const doc = this.tabs.findByPath(oldPath);
    if (!doc) return;
    doc.path = path;
    doc.name = name;
    if (revision !== null) doc.revision = revision;
    this.usedFile?.(path, oldPath);
    this.refresh();
  }

  // A file moved to the Trash: its tab stays open, as a document without a file.
  noteDeleted(path: string): void {
    const doc = this.tabs.findByPath(path);
    if (!doc) return;
    doc.revision = null;
    this.say(doc.id, { kind: "info", text: deletedOpenText(doc.name) });
  }

  isSaving(id: string): boolean {
    return this.saving.has(id);
  }

  // While documents are being saved, what resolves once none is.
  savesRunning(): Promise<void> | null {
    if (this.saving.size === 0) return null;
    return new Promise((resolve) => this.savesEnded.push(resolve));
  }

  // The file changed on disk and the tab takes its new text, as if just opened.
  reloadFromDisk(doc: DocumentTab, file: { text: string; revision: string; encoding: string; digest: string | null }): void {
    this.editor.reload(doc.id, file.text);
    doc.original = file.text;
    doc.digest = file.digest;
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
    // Its text was never loaded: a save would write an empty file over the table.
    if (doc.gridOnly) {
      this.say(doc.id, { kind: "error", text: gridOnlyText(doc.name) });
      return false;
    }
    const source = this.editor.textSource?.(doc.id) ?? null;
    const shown = source ? source.text() : this.editor.text(doc.id);
    this.saving.add(doc.id);
    this.parts.statusLine.showProgress(savingText(doc.name, null));
    try {
      if (!saveAs && this.confirmSave && !(await this.confirmSave(doc, shown))) return false;
      const text = this.saveTransform ? await this.saveTransform(doc.id, shown) : shown;
      const request = saveRequest(doc, text, this.tabs.otherPaths(doc.id), saveAs);
      const reply = await this.sendSave(doc, request, text === shown && !saveAs);
      const outcome = readSaveReply(reply, doc.encoding);
      if (outcome.kind === "cancelled") return false;
      this.tabs.markSaved(doc.id, { ...outcome, text });
      if (doc.path !== null) this.usedFile?.(doc.path, null);
      this.editor.setBase(doc.id, shown, source?.version);
      if (source && text === shown) this.savedVersions.set(doc.id, { text, version: source.version });
      else this.savedVersions.delete(doc.id);
      this.editor.rename(doc.id, outcome.name);
      this.documentSaved?.(doc, text !== shown);
      if (outcome.overwrote) this.say(doc.id, { kind: "warning", text: overwroteText(outcome.name), untilEdited: true });
      else this.clearMessage(doc.id);
      return true;
    } catch (reason) {
      this.report(doc.id, reason);
      return false;
    } finally {
      this.saving.delete(doc.id);
      if (this.saving.size === 0) for (const done of this.savesEnded.splice(0)) done();
      this.parts.statusLine.showProgress(null);
      this.refresh();
      this.saveEnded?.();
    }
  }

  // A long text the window session holds goes as the edit since; anything else, or a session
  // text that no longer fits, goes in parts.
  private async sendSave(doc: DocumentTab, request: BridgeMessage, fromSession: boolean): Promise<unknown> {
    const text = request["text"] as string;
    const edits = fromSession && text.length > partLength ? (this.sessionEdits?.(doc.id) ?? {}) : {};
    if (Object.keys(edits).length > 0) {
      try {
        return await this.bridge(sessionSaveRequest(request, doc.id, edits));
      } catch (reason) {
        if (!(reason instanceof Error) || reason.message !== sessionTextUnknownText) throw reason;
      }
    }
    const moved = await sendLongTexts(this.bridge, request, ["text", "original"], (done, total) =>
      this.parts.statusLine.showProgress(savingText(doc.name, Math.floor((100 * done) / total))),
    );
    this.parts.statusLine.showProgress(savingText(doc.name, null));
    return this.bridge(moved);
  }

  closeTab(id: string): void {
    const doc = this.tabs.get(id);
    if (!doc) return;
    if (!this.modified(doc)) {
      this.discard(doc);
      return;
    }
    this.show(doc);
    this.say(doc.id, {
      kind: "warning",
      text: unsavedChangesText(doc.name),
      choices: [
      {
        label: "Save",
        primary: true,
        run: () => {
          void this.saveDocument(doc, false).then((saved) => saved && this.discard(doc));
        },
      },
      { label: "Don\u2019t Save", run: () => this.discard(doc) },
      { label: "Cancel", run: () => this.editor.focus() },
      ],
    });
  }

  // A tab moved to another window goes without a question: its edits went with it.
  removeMoved(id: string): void {
    const doc = this.tabs.get(id);
    if (doc) this.discard(doc);
  }

  // Closing the last tab leaves a fresh untitled one: the window always shows an editor.
  private discard(doc: DocumentTab): void {
    const next = this.tabs.close(doc.id);
    this.savedVersions.delete(doc.id);
    this.messages.clear(doc.id);
    this.editor.remove(doc.id);
    this.documentClosed?.(doc.id);
    this.show(next);
  }
}
