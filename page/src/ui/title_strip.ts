// The strip the window's title would sit in: the page draws it itself. The title is centred over
// the whole window, not over the room the controls leave.

import { el } from "./dom";
import type { MenuAnchor } from "./popup_menu";

export interface TitleStripActions {
  open(): void;
  openWithEncoding(anchor: MenuAnchor): void;
  save(): void;
}

function stripButton(text: string, title: string): HTMLButtonElement {
  const node = el("button", "strip-button", [text]);
  node.type = "button";
  node.title = title;
  return node;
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
    const openButton = stripButton("Open\u2026", "Open files (Ctrl+O)");
    openButton.addEventListener("click", () => actions.open());
    const openWith = stripButton("Open with Encoding", "Open files in a chosen encoding");
    openWith.classList.add("strip-menu");
    openWith.addEventListener("mousedown", (event) => event.preventDefault());
    openWith.addEventListener("click", () => {
      const box = openWith.getBoundingClientRect();
      actions.openWithEncoding({ x: box.left, y: box.top, width: box.width, height: box.height });
    });
    const saveButton = stripButton("Save", "Save (Ctrl+S)");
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
