// The replacement preview: every change of every file, old text struck and new shown, each
// with its checkbox; Apply writes the chosen ones through the native side in one action.

import type { Bridge } from "../bridge";
import { checkbox, Dialog } from "../ui/dialog";
import { el } from "../ui/dom";
import type { MessageKind } from "../ui/message_bar";
import { type OpenDocumentState, type PreviewFile, previewFiles, replacedText, replaceRequest } from "./replace_changes";
import { type IncludeFilter, makeMatcher, type SearchOptions } from "./search_query";
import type { SearchTexts } from "./search_texts";

export const noChangesText = "Nothing to replace.";

export interface ReplaceHost {
  openAt(path: string, line: number, column: number, length: number): Promise<void>;
  openDocument(path: string): OpenDocumentState | null;
  // Clean tabs of these files take their new text.
  reloadClean(paths: string[]): Promise<void>;
  message(kind: MessageKind, text: string): void;
}

interface Request {
  query: string;
  replacement: string;
  options: SearchOptions;
  filter: IncludeFilter | null;
}

function lineAround(text: string, from: number, to: number): { before: string; after: string; line: number } {
  const start = text.lastIndexOf("\n", from - 1) + 1;
  let end = text.indexOf("\n", to);
  if (end < 0) end = text.length;
  let line = 1;
  for (let i = text.indexOf("\n"); i >= 0 && i < from; i = text.indexOf("\n", i + 1)) line += 1;
  return { before: text.slice(Math.max(start, from - 80), from), after: text.slice(to, Math.min(end, to + 80)).replace(/\r$/, ""), line };
}

export class ReplacePreview {
  private dialog: Dialog | null = null;

  constructor(
    private readonly bridge: Bridge,
    private readonly host: ReplaceHost,
    private readonly texts: SearchTexts,
    private readonly changed: () => void,
  ) {}

  async open(query: string, replacement: string, options: SearchOptions, filter: IncludeFilter | null): Promise<void> {
    this.dialog?.close();
    const dialog = new Dialog("Replace Preview", "replace-dialog");
    this.dialog = dialog;
    const request = { query, replacement, options, filter };
    dialog.open();
    await this.build(dialog, request, false);
  }

  private async build(dialog: Dialog, request: Request, fresh: boolean): Promise<void> {
    dialog.body.replaceChildren(el("div", "replace-note", ["Reading files\u2026"]));
    dialog.setButtons([{ label: "Cancel", run: () => dialog.close() }]);
    const matcher = makeMatcher(request.query, request.options);
    if (!matcher.ok) {
      dialog.body.replaceChildren();
      dialog.showError(matcher.message);
      return;
    }
    let files: PreviewFile[];
    try {
      const fetched = await this.texts.get(request.filter, fresh);
      files = previewFiles(fetched.texts, matcher.pattern, request.replacement, request.options.regex, (path) => this.host.openDocument(path));
    } catch (reason) {
      dialog.body.replaceChildren();
      dialog.showError(reason instanceof Error ? reason.message : String(reason));
      this.offerAgain(dialog, request);
      return;
    }
    dialog.body.replaceChildren(...(files.length === 0 ? [el("div", "replace-note", [noChangesText])] : files.map((file) => this.fileBlock(file))));
    dialog.setButtons([
      { label: "Cancel", run: () => dialog.close() },
      { label: "Apply", primary: true, run: () => this.apply(dialog, request, files) },
    ]);
  }

  private offerAgain(dialog: Dialog, request: Request): void {
    dialog.setButtons([
      { label: "Cancel", run: () => dialog.close() },
      { label: "Run Preview Again", primary: true, run: () => this.build(dialog, request, true) },
    ]);
  }

  private fileBlock(file: PreviewFile): HTMLElement {
    const all = checkbox();
    all.className = "replace-file-check";
    all.checked = file.blocked === null;
    all.disabled = file.blocked !== null;
    const boxes: HTMLInputElement[] = [];
    const rows = file.changes.map((change, index) => {
      const box = checkbox();
      boxes.push(box);
      box.className = "replace-change-check";
      box.checked = file.chosen[index] === true;
      box.disabled = file.blocked !== null;
      box.addEventListener("change", () => {
        file.chosen[index] = box.checked;
        all.checked = file.chosen.every(Boolean);
        all.indeterminate = !all.checked && file.chosen.some(Boolean);
      });
      const around = lineAround(file.original, change.from, change.to);
      return el("label", "replace-change", [
        box,
        el("span", "search-line", [String(around.line)]),
        el("span", "replace-text", [around.before, el("del", "", [change.before]), el("ins", "", [change.after]), around.after]),
      ]);
    });
    all.addEventListener("change", () => {
      file.chosen.fill(all.checked);
      all.indeterminate = false;
      for (const box of boxes) box.checked = all.checked;
    });
    const head = el("label", "replace-file", [all, el("span", "search-file-name", [file.name]), el("span", "search-file-folder", [file.path])]);
    const block = el("div", "replace-group", [head]);
    if (file.blocked) block.append(el("div", "replace-blocked", [file.blocked]));
    block.append(...rows);
    return block;
  }

  private async apply(dialog: Dialog, request: Request, files: PreviewFile[]): Promise<void> {
    const message = replaceRequest(files, request.filter);
    if (!message) {
      dialog.close();
      return;
    }
    try {
      const count = await dialog.busy(() => this.bridge(message));
      dialog.close();
      this.host.message("info", replacedText(typeof count === "number" ? count : 0));
    } catch (reason) {
      dialog.showError(reason instanceof Error ? reason.message : String(reason));
      this.offerAgain(dialog, request);
      return;
    } finally {
      // Whatever was written, the tabs and the search see the files as they are now.
      await this.host.reloadClean(files.map((file) => file.path));
      this.changed();
    }
  }
}
