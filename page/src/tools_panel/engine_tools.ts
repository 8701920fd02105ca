// The engine's tools in the editor: the Tools menu of the title strip, locked documents, the
// CSV grid, line and e-mail tools, hashes and the security audit, wired to the page.

import type { Bridge } from "../bridge";
import { CsvGrid } from "../csv_grid/csv_grid";
import { isCsvName } from "../csv_grid/csv_pages";
import type { EditorHost } from "../editor_host";
import type { EditorPage } from "../editor_page";
import { lineTools, LineTools } from "../line_tools/line_tools";
import { openFolderLock } from "../locked/folder_lock";
import { LockedFiles } from "../locked/locked_files";
import { isLockedText } from "../locked/locked_text";
import { gridOnlyText } from "../messages";
import { el } from "../ui/dom";
import type { MessageKind } from "../ui/message_bar";
import { openAuditPanel, RuntimeLog } from "./audit_panel";
import { openHashPanel } from "./hash_panel";

export interface EngineToolsParts {
  bridge: Bridge;
  page: EditorPage;
  editor: EditorHost;
  editorElement: HTMLElement;
  message: (kind: MessageKind, text: string) => void;
  // The image cards of a document, for locked documents.
  cards?: { show(id: string, cards: unknown[]): void; current(id: string): unknown[] | null };
  // Entries of other tools, after the engine's own.
  moreEntries?: MenuEntry[];
}

export interface MenuEntry {
  label: string;
  run: () => unknown;
}

export class EngineTools {
  readonly menu: HTMLSelectElement;
  readonly grid: CsvGrid;
  readonly locked: LockedFiles;
  private readonly lines: LineTools;
  private readonly log: RuntimeLog;
  // CSV documents the user switched back to their text.
  private readonly textView = new Set<string>();

  constructor(private readonly parts: EngineToolsParts) {
    const { bridge, page, editor } = parts;
    this.log = new RuntimeLog(window);
    this.locked = new LockedFiles(bridge, {
      activeDocument: () => page.activeTab,
      text: (id) => page.textOf(id),
      holdsLockedText: (id) => page.holdsLockedText(id),
      showUnlocked: (id, text) => {
        page.replaceShownText(id, text);
        this.documentShown(id);
      },
      save: (id) => page.saveTab(id),
      purgeHistory: async (id) => {
        const doc = page.openTabs.find((tab) => tab.id === id);
        for (const key of new Set([doc?.path ?? id, id])) await bridge({ action: "purgeHistory", key }).catch(() => false);
      },
      message: parts.message,
      showCards: (id, cards) => parts.cards?.show(id, cards),
      cardsOf: (id) => parts.cards?.current(id) ?? null,
    });
    this.grid = new CsvGrid(bridge, {
      showText: (id) => {
        const doc = page.openTabs.find((tab) => tab.id === id);
        if (doc?.gridOnly) {
          page.say(id, { kind: "info", text: gridOnlyText(doc.name) });
          return;
        }
        this.textView.add(id);
        this.documentShown(id);
      },
      openText: (text) => page.openText(text),
      fileEdited: (id) => void this.reread(id),
      message: parts.message,
    });
    this.lines = new LineTools(bridge, {
      selectionOrAll: () => {
        const selected = editor.selection();
        return selected.from === selected.to ? { from: 0, to: -1, text: page.textOf(page.activeTab?.id ?? "") } : selected;
      },
      replace: (from, to, text) => editor.replaceRange(from, to, text),
      openText: (text) => page.openText(text),
    });
    page.saveTransform = (id, text) => this.locked.textForSave(id, text);
    page.documentShown = (id) => this.documentShown(id);
    page.documentClosed = (id) => {
      this.locked.forget(id);
      this.textView.delete(id);
    };
    this.menu = this.buildMenu();
  }

  private entries(): MenuEntry[] {
    const { bridge, page } = this.parts;
    const activeText = () => {
      const selected = this.parts.editor.selection();
      return selected.text !== "" ? selected.text : page.textOf(page.activeTab?.id ?? "");
    };
    return [
      { label: "Lock Document\u2026", run: () => this.locked.openLockDialog() },
      { label: "Unlock Document\u2026", run: () => this.unlockActive() },
      { label: "Remove Lock and Save", run: () => this.locked.removeLock() },
      { label: "Lock Folder\u2026", run: () => openFolderLock(bridge, "lock") },
      { label: "Unlock Folder\u2026", run: () => openFolderLock(bridge, "unlock") },
      { label: "Show as Grid", run: () => this.showGrid() },
      ...lineTools.map((tool) => ({
        label: tool.label,
        run: () => (tool.query || tool.domains ? this.lines.open(tool) : this.lines.run(tool, emptyOptions, false)),
      })),
      { label: "Hashes\u2026", run: () => openHashPanel(bridge, activeText()) },
      { label: "Security Audit\u2026", run: () => openAuditPanel(bridge, this.log, { openAt: (path, line) => void this.openAt(path, line) }) },
      ...(this.parts.moreEntries ?? []),
    ];
  }

  private buildMenu(): HTMLSelectElement {
    const select = el("select", "strip-select tools-menu");
    select.title = "Engine tools for the document, its selection or a folder";
    select.append(new Option("Tools\u2026", ""));
    const entries = this.entries();
    entries.forEach((entry, index) => select.append(new Option(entry.label, String(index))));
    select.addEventListener("change", () => {
      const entry = entries[Number(select.value)];
      select.value = "";
      if (!entry) return;
      void (async () => {
        try {
          await entry.run();
        } catch (reason) {
          this.parts.message("error", reason instanceof Error ? reason.message : String(reason));
        }
      })();
    });
    return select;
  }

  private unlockActive(): void {
    const doc = this.parts.page.activeTab;
    if (doc) this.locked.promptUnlock(doc.id);
  }

  private showGrid(): void {
    const doc = this.parts.page.activeTab;
    if (!doc) return;
    this.textView.delete(doc.id);
    if (!isCsvName(doc.name)) this.textView.add(`grid:${doc.id}`);
    this.documentShown(doc.id, true);
  }

  private documentShown(id: string, forceGrid = false): void {
    const { page } = this.parts;
    const doc = page.activeTab;
    if (!doc || doc.id !== id) return;
    this.locked.documentShown(id);
    const wantsGrid =
      doc.gridOnly === true || ((forceGrid || isCsvName(doc.name) || this.textView.has(`grid:${id}`)) && !this.textView.has(id));
    // Only a grid needs the text: a long one is not written out for every document shown.
    const text = wantsGrid ? page.textOf(id) : "";
    if (!wantsGrid || isLockedText(text)) {
      const gridHadFocus = this.grid.hasFocus;
      this.grid.hide();
      this.parts.editorElement.hidden = false;
      if (gridHadFocus) this.parts.editor.focus();
      return;
    }
    // The file is paged from disk when the tab holds exactly what it holds.
    const fromFile = doc.path !== null && !page.isModified(doc) && !this.locked.isUnlocked(id);
    this.parts.editorElement.hidden = true;
    void this.grid.show({ id, name: doc.name, path: fromFile ? doc.path : null, text: fromFile ? "" : text });
    // The hidden text keeps the keyboard otherwise, and keys typed would change it unseen.
    this.grid.focus();
  }

  // After a cell edit the file holds a new text; the tab takes it.
  private async reread(id: string): Promise<void> {
    const doc = this.parts.page.openTabs.find((tab) => tab.id === id);
    if (!doc?.path) return;
    const rows = await this.parts.bridge({ action: "openPaths", paths: [doc.path] });
    const row = Array.isArray(rows) ? (rows[0] as Record<string, unknown> | undefined) : undefined;
    if (row && typeof row["text"] === "string")
      this.parts.page.fileReread(
        id,
        row["text"],
        typeof row["revision"] === "string" ? row["revision"] : null,
        typeof row["digest"] === "string" ? row["digest"] : null,
      );
  }

  private async openAt(path: string, line: number): Promise<void> {
    const { bridge, page, editor } = this.parts;
    try {
      page.openRows(await bridge({ action: "openPaths", paths: [path] }));
      editor.goToLine(line);
    } catch (reason) {
      this.parts.message("error", reason instanceof Error ? reason.message : String(reason));
    }
  }
}

const emptyOptions = { query: "", caseSensitive: false, useRegex: false, removeDomains: [], deduplicate: true };
