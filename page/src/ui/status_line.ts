// The status line: cursor place, line breaks and the document's encoding, which can be changed here.

import { encodings } from "../encodings";
import type { CursorPlace } from "../editor_host";
import { lineBreakLabel } from "../line_breaks";
import { el } from "./dom";

export class StatusLine {
  readonly element: HTMLElement;
  private readonly place: HTMLElement;
  private readonly path: HTMLElement;
  private readonly lineBreak: HTMLElement;
  private readonly encoding: HTMLSelectElement;

  constructor(onEncoding: (wireName: string) => void) {
    this.place = el("span", "status-item");
    this.path = el("span", "status-item status-path");
    this.lineBreak = el("span", "status-item");
    this.encoding = el("select", "status-encoding");
    this.encoding.title = "Encoding used when the document is saved";
    for (const row of encodings) this.encoding.append(new Option(row.displayName, row.wireName));
    this.encoding.addEventListener("change", () => onEncoding(this.encoding.value));
    this.element = el("footer", "status-line", [
      this.place,
      this.path,
      el("span", "status-spacer"),
      this.lineBreak,
      el("span", "status-item", ["Plain Text"]),
      el("label", "status-item status-encoding-label", [this.encoding]),
    ]);
  }

  showCursor(place: CursorPlace): void {
    const selection = place.selected > 0 ? ` (${place.selected} selected)` : "";
    this.place.textContent = `Ln ${place.line}, Col ${place.column}${selection}`;
    this.lineBreak.textContent = lineBreakLabel(place.lineBreak);
  }

  showDocument(path: string | null, encoding: string): void {
    this.path.textContent = path ?? "";
    this.encoding.value = encoding;
  }
}
