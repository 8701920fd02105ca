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
  private readonly project: HTMLElement;
  private readonly controls: HTMLElement;

  constructor(actions: TitleStripActions) {
    this.title = el("div", "title-text");
    this.project = el("span", "title-project");
    this.project.hidden = true;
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
    // The controls sit at the left, after the window buttons; the rest of the strip drags the window.
    this.controls = el("div", "strip-actions", [openButton, openWith, saveButton]);
    this.element = el("header", "title-strip", [this.controls, this.title, this.project]);
  }

  // A control of another part of the page, after the strip's own.
  addControl(control: HTMLElement): void {
    this.controls.append(control);
  }

  // Where the strip's last control ends, in viewport points: the drag strip starts there.
  controlsEnd(): number {
    return Math.ceil(this.controls.getBoundingClientRect().right);
  }

  // The open project's name, at the strip's right; null hides it.
  setProject(name: string | null): void {
    this.project.textContent = name ?? "";
    this.project.hidden = name === null;
  }

  setTitle(text: string): void {
    this.title.textContent = text;
    document.title = text;
  }
}
