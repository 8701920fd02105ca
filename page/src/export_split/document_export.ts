// Export Document/Selection as PDF, Split into Files and Quit: the File menu of the title
// strip and the same commands by word.

import type { Bridge } from "../bridge";
import type { Command } from "../commands";
import { defaultEncoding, encodings } from "../encodings";
import type { DocumentTab } from "../tab_model";
import { sendLongTexts } from "../text_transfer";
import { choice, Dialog, textInput } from "../ui/dialog";
import { el } from "../ui/dom";
import type { MessageChoice, MessageKind } from "../ui/message_bar";
import {
  baseName,
  exportedText,
  lineCount,
  lockedOutputText,
  maxParts,
  partCount,
  splitDoneText,
  tooManyPartsText,
} from "./split_count";

export interface ExportHost {
  bridge: Bridge;
  activeTab(): DocumentTab | null;
  text(id: string): string;
  selectionText(): string;
  // The document's file holds locked text that the page shows unlocked.
  lockedOnDisk(id: string): boolean;
  message(kind: MessageKind, text: string, choices?: MessageChoice[]): void;
}

export const selectSomeText = "Select some text to export.";
const defaultLinesPerFile = 1000;

interface ExportReply {
  path?: unknown;
  pages?: unknown;
  cancelled?: unknown;
}

interface SplitReply {
  count?: unknown;
  folder?: unknown;
}

interface SplitProgress {
  written: number;
  total: number;
}

export class DocumentExport {
  readonly menu: HTMLSelectElement;
  private readonly warnedLocked = new Set<string>();
  private splitDialog: Dialog | null = null;

  constructor(private readonly host: ExportHost) {
    this.menu = this.buildMenu();
  }

  commands(): Command[] {
    return [
      { word: "exportPdf", label: "Export Document as PDF\u2026", run: () => this.exportPdf("document") },
      { word: "exportSelectionPdf", label: "Export Selection as PDF\u2026", run: () => this.exportPdf("selection") },
      { word: "splitFiles", label: "Split into Files\u2026", run: () => this.openSplit() },
      { word: "quit", label: "Quit", keys: ["Ctrl+Q"], run: () => this.quit() },
    ];
  }

  async exportPdf(scope: "document" | "selection"): Promise<void> {
    const doc = this.host.activeTab();
    if (!doc) return;
    const text = scope === "selection" ? this.host.selectionText() : this.host.text(doc.id);
    if (scope === "selection" && text === "") return this.host.message("info", selectSomeText);
    try {
      const request = await sendLongTexts(
        this.host.bridge,
        { action: "exportPdf", text, name: doc.name, scope, sourcePath: doc.path ?? "" },
        ["text"],
      );
      const reply = ((await this.host.bridge(request)) ?? {}) as ExportReply;
      if (reply.cancelled === true || typeof reply.path !== "string") return;
      const path = reply.path;
      this.tell(doc, exportedText(Number(reply.pages), baseName(path)), path);
    } catch (reason) {
      this.host.message("error", reason instanceof Error ? reason.message : String(reason));
    }
  }

  openSplit(): void {
    const doc = this.host.activeTab();
    if (!doc || this.splitDialog) return;
    const text = this.host.text(doc.id);
    const lines = lineCount(text);
    const dialog = new Dialog("Split into Files", "split-dialog");
    const perFile = textInput();
    perFile.type = "number";
    perFile.min = "1";
    perFile.step = "1";
    perFile.value = String(defaultLinesPerFile);
    perFile.classList.add("split-lines");
    dialog.field("Lines per file", perFile);
    const encoding = choice(encodings.map((row) => [row.wireName, row.displayName] as const));
    encoding.value = defaultEncoding;
    encoding.classList.add("split-encoding");
    dialog.field("Encoding", encoding);
    const count = el("div", "split-count");
    const bar = el("progress", "split-progress");
    bar.hidden = true;
    dialog.body.append(count, bar);

    const parts = () => partCount(lines, Number(perFile.value));
    const showCount = () => {
      const made = parts();
      if (made === null) count.textContent = "Enter at least one line per file.";
      else if (made > maxParts) count.textContent = tooManyPartsText;
      else count.textContent = `${lines} ${lines === 1 ? "line" : "lines"} make ${made} ${made === 1 ? "file" : "files"}.`;
      count.classList.toggle("refused", made === null || made > maxParts);
    };
    perFile.addEventListener("input", showCount);
    showCount();

    const progress = (event: Event) => {
      const detail = (event as CustomEvent<SplitProgress>).detail;
      if (!detail || typeof detail.total !== "number") return;
      bar.hidden = false;
      bar.max = detail.total;
      bar.value = detail.written;
    };
    const close = () => {
      window.removeEventListener("split-progress", progress);
      this.splitDialog = null;
      dialog.close();
    };
    dialog.setButtons([
      { label: "Cancel", run: close },
      {
        label: "Split\u2026",
        primary: true,
        run: async () => {
          const made = parts();
          if (made === null) throw new Error("Enter at least one line per file.");
          if (made > maxParts) throw new Error(tooManyPartsText);
          bar.hidden = true;
          bar.removeAttribute("value");
          window.addEventListener("split-progress", progress);
          const reply = (await dialog.busy(async () => {
            const request = await sendLongTexts(
              this.host.bridge,
              { action: "splitLargeFile", name: doc.name, text, linesPerPart: Number(perFile.value), encoding: encoding.value },
              ["text"],
            );
            return this.host.bridge(request);
          })) as SplitReply | null;
          window.removeEventListener("split-progress", progress);
          if (reply === null || typeof reply.folder !== "string") return;
          const folder = reply.folder;
          close();
          this.tell(doc, splitDoneText(Number(reply.count), baseName(folder)), folder);
        },
      },
    ]);
    this.splitDialog = dialog;
    dialog.open();
  }

  async quit(): Promise<void> {
    await this.host.bridge({ action: "exit" });
  }

  // The outcome with Show in Folder; the first output of a document locked on disk also says
  // that the output is not locked.
  private tell(doc: DocumentTab, text: string, path: string): void {
    const choices = [{ label: "Show in Folder", run: () => void this.reveal(path) }];
    if (!this.host.lockedOnDisk(doc.id) || this.warnedLocked.has(doc.id))
      return this.host.message("info", text, choices);
    this.warnedLocked.add(doc.id);
    this.host.message("warning", `${text} ${lockedOutputText(doc.name)}`, choices);
  }

  private async reveal(path: string): Promise<void> {
    try {
      await this.host.bridge({ action: "revealFile", path });
    } catch (reason) {
      this.host.message("error", reason instanceof Error ? reason.message : String(reason));
    }
  }

  private buildMenu(): HTMLSelectElement {
    const select = el("select", "strip-select file-menu");
    select.title = "Export, split or quit";
    select.append(new Option("File\u2026", ""));
    const entries = this.commands();
    entries.forEach((entry) => select.append(new Option(entry.label, entry.word)));
    select.addEventListener("change", () => {
      const entry = entries.find((row) => row.word === select.value);
      select.value = "";
      if (entry) void entry.run();
    });
    return select;
  }
}
