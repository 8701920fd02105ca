// The status line: cursor place and path at the left; language, indentation, line break and
// encoding at the right, each a button that opens its picker. Other panels add their own items
// to either side with addItem.

import type { CursorPlace, DocumentShape } from "../editor_host";
import { displayName } from "../encodings";
import { indentationLabel } from "../indentation";
import { languageById } from "../languages";
import { lineBreakLabel } from "../line_breaks";
import { el, keepFocusOnClick, setAttribute, setText } from "./dom";
import type { MenuAnchor } from "./popup_menu";

export type StatusPicker = "language" | "indentation" | "lineBreak" | "encoding";

export type StatusSide = "left" | "right";

const progressDelayMs = 150;

function anchorOf(node: HTMLElement): MenuAnchor {
  const box = node.getBoundingClientRect();
  return { x: box.left, y: box.top, width: box.width, height: box.height };
}

export class StatusLine {
  readonly element: HTMLElement;
  private readonly place: HTMLElement;
  private readonly path: HTMLElement;
  private readonly left: HTMLElement;
  private readonly right: HTMLElement;
  private readonly pickers: Record<StatusPicker, HTMLButtonElement>;
  private readonly progress: HTMLElement;
  private progressTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(open: (picker: StatusPicker, anchor: MenuAnchor) => void) {
    this.place = el("span", "status-item status-place");
    this.path = el("span", "status-item status-path");
    const picker = (name: StatusPicker, title: string) => {
      const node = el("button", `status-item status-picker status-${name}`);
      node.type = "button";
      node.title = title;
      node.addEventListener("click", () => open(name, anchorOf(node)));
      return node;
    };
    this.pickers = {
      language: picker("language", "Language of the document"),
      indentation: picker("indentation", "Indentation"),
      lineBreak: picker("lineBreak", "Line break used when the document is saved"),
      encoding: picker("encoding", "Encoding used when the document is saved"),
    };
    this.progress = el("span", "status-item status-progress");
    this.progress.setAttribute("role", "status");
    this.progress.hidden = true;
    this.left = el("span", "status-slot status-left");
    this.right = el("span", "status-slot status-right");
    this.element = el("footer", "status-line", [
      this.place,
      this.path,
      this.left,
      this.progress,
      el("span", "status-spacer"),
      this.right,
      this.pickers.language,
      this.pickers.indentation,
      this.pickers.lineBreak,
      this.pickers.encoding,
    ]);
    keepFocusOnClick(this.element);
  }

  // A panel's own item; right-side items sit before the document's pickers.
  addItem(side: StatusSide, item: HTMLElement): void {
    item.classList.add("status-item");
    (side === "left" ? this.left : this.right).append(item);
  }

  showCursor(place: CursorPlace): void {
    const selection = place.selected > 0 ? ` (${place.selected} selected)` : "";
    const cursors = place.cursors > 0 ? `, ${place.cursors + 1} cursors` : "";
    setText(this.place, `Ln ${place.line}, Col ${place.column}${selection}${cursors}`);
  }

  showShape(shape: DocumentShape): void {
    setText(this.pickers.language, languageById(shape.language).name);
    setText(this.pickers.indentation, indentationLabel(shape.indentation));
    setText(this.pickers.lineBreak, lineBreakLabel(shape.lineBreak));
  }

  // Shown once the work has taken a moment, so quick work does not flicker.
  showProgress(text: string | null): void {
    this.progress.textContent = text ?? "";
    if (text === null) {
      if (this.progressTimer !== null) clearTimeout(this.progressTimer);
      this.progressTimer = null;
      this.progress.hidden = true;
    } else if (this.progress.hidden && this.progressTimer === null) {
      this.progressTimer = setTimeout(() => {
        this.progressTimer = null;
        this.progress.hidden = this.progress.textContent === "";
      }, progressDelayMs);
    }
  }

  showDocument(path: string | null, encoding: string): void {
    setText(this.path, path ?? "");
    setAttribute(this.path, "title", path ?? "");
    setText(this.pickers.encoding, displayName(encoding));
    setAttribute(this.pickers.encoding, "data-encoding", encoding);
  }
}
