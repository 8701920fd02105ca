// The strip the window's title would sit in: the page draws it itself.

import { encodings } from "../encodings";
import { el } from "./dom";

export interface TitleStripActions {
  open(encoding: string | null): void;
  save(): void;
}

export class TitleStrip {
  readonly element: HTMLElement;
  private readonly title: HTMLElement;

  constructor(actions: TitleStripActions) {
    this.title = el("div", "title-text");
    const openButton = el("button", "strip-button", ["Open\u2026"]);
    openButton.type = "button";
    openButton.title = "Open files (Ctrl+O)";
    openButton.addEventListener("click", () => actions.open(null));
    const openWith = el("select", "strip-select");
    openWith.title = "Open files in a chosen encoding";
    openWith.append(new Option("Open with Encoding\u2026", ""));
    for (const row of encodings) openWith.append(new Option(row.displayName, row.wireName));
    openWith.addEventListener("change", () => {
      const chosen = openWith.value;
      openWith.value = "";
      if (chosen) actions.open(chosen);
    });
    const saveButton = el("button", "strip-button", ["Save"]);
    saveButton.type = "button";
    saveButton.title = "Save (Ctrl+S)";
    saveButton.addEventListener("click", () => actions.save());
    this.element = el("header", "title-strip", [
      el("div", "strip-side"),
      this.title,
      el("div", "strip-side strip-actions", [openButton, openWith, saveButton]),
    ]);
  }

  setTitle(text: string): void {
    this.title.textContent = text;
    document.title = text;
  }
}
