// Keeps the window's session with the native side: restores it when the page loads, saves it
// shortly after every change (a delta: unchanged documents go without their content), and
// flushes it on request, answering only once the native side has saved it.

import type { Bridge, BridgeMessage } from "../bridge";
import { partLength, sendLongTexts } from "../text_transfer";
import { buildUpdate, type ContentMark, contentMark, type Entry, type RestoredSession, readRestoredSession, type SessionDocument } from "./session_codec";
import type { SessionEdits } from "./text_edits";

// What the keeper needs of the page.
export interface SessionPage {
  documents(): SessionDocument[];
  activeId(): string | null;
  restore(session: RestoredSession): void;
  // Adds tabs handed over from another window; answers the ones it opened.
  addTransferred(session: RestoredSession): string[];
  // The window-session keys the page keeps itself ("wordWrap"), and their restore.
  windowKeys(): Entry;
  restoreWindow(keys: Entry): void;
  // Removes a tab that now lives in another window, without asking about its edits.
  removeMoved(id: string): void;
  // While a file save runs, what resolves once none does (else null): a long document's
  // session save meanwhile would hold the native side's main thread the save's text needs.
  fileSavesRunning(): Promise<void> | null;
}

// Another editor window, a target for a tab.
export interface EditorWindow {
  id: string;
  title: string;
}

export interface SessionTimer {
  start(run: () => void, ms: number): unknown;
  stop(handle: unknown): void;
}

export const saveDelayMs = 300;

export const sessionSaveFailedText = (reason: string) => `Your open documents could not be saved for the next start: ${reason}`;
export const sessionDroppedText = (count: number) =>
  count === 1
    ? "One document of the last session could not be restored."
    : `${count} documents of the last session could not be restored.`;

export class SessionKeeper {
  private held = new Map<string, ContentMark>();
  private docExtras = new Map<string, Entry>();
  private windowExtras: Entry = {};
  private lastSent: string | null = null;
  private restored = false;
  private timer: unknown = null;
  private running: Promise<void> | null = null;
  private problemShown = false;
  // Each session save is named, so that a file save can name the session text it edits: the
  // native side holds the one it last took, or none after a tab moved out.
  private readonly versionPrefix = randomName();
  private versionsSent = 0;
  private heldVersion: string | null = null;
  private sending: { version: string; marks: Map<string, ContentMark> } | null = null;

  constructor(
    private readonly bridge: Bridge,
    private readonly page: SessionPage,
    private readonly newId: () => string,
    private readonly report: (text: string) => void,
    private readonly clock: SessionTimer = {
      start: (run, ms) => setTimeout(run, ms),
      stop: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
  ) {}

  // Until the stored session has been read, nothing is saved: an early save would replace it.
  async restore(): Promise<void> {
    const reply = await this.bridge({ action: "restore" });
    const session = readRestoredSession(reply, this.newId);
    this.windowExtras = session.extras;
    this.page.restoreWindow(session.extras);
    for (const doc of session.docs) {
      this.docExtras.set(doc.tab.id, doc.extras);
      this.held.set(doc.tab.id, contentMark(doc, doc.extras));
    }
    this.page.restore(session);
    this.restored = true;
    if (session.dropped > 0) this.report(sessionDroppedText(session.dropped));
    // One save at once: the native side learns the page's ids and takes any waiting tabs.
    this.changed();
  }

  // Something the session holds changed; it is saved a moment later.
  changed(): void {
    if (!this.restored) return;
    if (this.timer !== null) this.clock.stop(this.timer);
    this.timer = this.clock.start(() => {
      this.timer = null;
      void this.save().catch(() => {});
    }, saveDelayMs);
  }

  // Resolves once everything the page holds is saved; rejects with the native side's reason.
  async flush(): Promise<boolean> {
    if (!this.restored) return true;
    if (this.timer !== null) {
      this.clock.stop(this.timer);
      this.timer = null;
    }
    await this.save();
    return true;
  }

  async takeTransferred(): Promise<void> {
    const tabs = await this.bridge({ action: "transferredTabs" });
    const session = readRestoredSession(JSON.stringify({ docs: Array.isArray(tabs) ? tabs : [] }), this.newId);
    for (const doc of session.docs) this.docExtras.set(doc.tab.id, doc.extras);
    this.page.addTransferred(session);
    await this.flush();
  }

  // The edits that make the texts the native side may hold of a document into its text now, by
  // session version: while a session save is on its way, the native side holds the text of the
  // last one it took or that of the one on its way. None where a text is not known by its version.
  editsSinceSaved(id: string): SessionEdits {
    const edits: SessionEdits = {};
    if (!this.restored) return edits;
    const source = this.page.documents().find((entry) => entry.tab.id === id)?.source;
    const add = (version: string | null, marks: Map<string, ContentMark>) => {
      const since = marks.get(id)?.version;
      if (version === null || since === undefined) return;
      const edit = source?.editSince(since);
      if (edit) edits[version] = edit;
    };
    add(this.heldVersion, this.held);
    if (this.sending) add(this.sending.version, this.sending.marks);
    return edits;
  }

  // The other editor windows, as the native side lists them.
  async otherWindows(): Promise<EditorWindow[]> {
    const reply = await this.bridge({ action: "editorWindows" });
    if (!Array.isArray(reply)) return [];
    return reply.flatMap((row: unknown) => {
      const entry = row && typeof row === "object" ? (row as Entry) : {};
      return typeof entry.id === "string" && typeof entry.title === "string" ? [{ id: entry.id, title: entry.title }] : [];
    });
  }

  // Moves a tab, content and edits included, to another window (null: a new one). The window
  // session goes along in full, as the native side keeps it as it is; rejects with its reason.
  async moveTab(id: string, targetWindow: string | null): Promise<void> {
    // The native side moves only a tab it knows.
    await this.flush();
    const run = this.sendMove(id, targetWindow);
    this.running = run;
    try {
      await run;
    } finally {
      if (this.running === run) this.running = null;
    }
  }

  private async sendMove(id: string, targetWindow: string | null): Promise<void> {
    const docs = this.page.documents();
    const moved = docs.find((doc) => doc.tab.id === id);
    if (!moved) return;
    const rest = docs.filter((doc) => doc !== moved);
    const active = this.page.activeId();
    const whole = buildUpdate(rest, active === id ? (rest.at(-1)?.tab.id ?? null) : active, this.windowExtras, this.docExtras, new Map());
    const document = buildUpdate([moved], null, {}, this.docExtras, new Map()).session.docs[0];
    const request: BridgeMessage = { action: "moveTabToWindow", document, session: JSON.stringify(whole.session) };
    if (targetWindow !== null) request.targetWindow = targetWindow;
    await this.bridge(request);
    this.held = whole.marks;
    // The native side took the rest of the session unnamed.
    this.heldVersion = null;
    this.docExtras.delete(id);
    this.lastSent = JSON.stringify(buildUpdate(rest, whole.session.active ?? null, this.windowExtras, this.docExtras, this.held).session);
    this.page.removeMoved(id);
  }

  // One save at a time; a change during a save is saved right after it.
  private async save(): Promise<void> {
    while (this.running) {
      await this.running.catch(() => {});
    }
    const run = this.send();
    this.running = run;
    try {
      await run;
    } finally {
      if (this.running === run) this.running = null;
    }
  }

  private async send(): Promise<void> {
    const saving = this.page.fileSavesRunning();
    if (saving) await saving;
    const docs = this.page.documents();
    const windowKeys = { ...this.windowExtras, ...this.page.windowKeys() };
    const update = buildUpdate(docs, this.page.activeId(), windowKeys, this.docExtras, this.held);
    const text = JSON.stringify(update.session);
    if (update.changed.length === 0 && text === this.lastSent) return;
    const version = `${this.versionPrefix}-${(this.versionsSent += 1)}`;
    this.sending = { version, marks: update.marks };
    try {
      // A long document's session text goes ahead in parts, as its saves do.
      const request: BridgeMessage = { action: "persistDelta", session: text, changedDocumentIds: update.changed, sessionVersion: version };
      await this.bridge(text.length > partLength ? await sendLongTexts(this.bridge, request, ["session"]) : request);
    } catch (reason) {
      // What the native side holds of these documents is no longer known: the next save sends them whole.
      for (const id of update.changed) this.held.delete(id);
      const message = reason instanceof Error ? reason.message : String(reason);
      if (!this.problemShown) this.report(sessionSaveFailedText(message));
      this.problemShown = true;
      throw reason instanceof Error ? reason : new Error(message);
    } finally {
      this.sending = null;
    }
    this.problemShown = false;
    this.held = update.marks;
    this.heldVersion = version;
    for (const id of [...this.docExtras.keys()]) if (!update.marks.has(id)) this.docExtras.delete(id);
    const active = update.session.active ?? null;
    this.lastSent = JSON.stringify(buildUpdate(docs, active, windowKeys, this.docExtras, this.held).session);
  }
}

// Apart from every other page's, an earlier page of this window included.
function randomName(): string {
  return Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
}
