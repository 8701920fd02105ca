// The strip the window's title would sit in: the page draws it itself. The title is centred over
// the whole window, not over the room the controls leave. Controls that do not fit beside a
// readable title move, from the last one on, into the More list at the strip's end.

import { el, keepFocusOnClick, setText } from "./dom";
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

// The room kept for the title when controls would crowd it out.
const titleRoom = 120;

export class TitleStrip {
  readonly element: HTMLElement;
  // Called after the controls were laid out again (the drag strip follows them).
  laidOut: () => void = () => undefined;
  private readonly title: HTMLElement;
  private readonly project: HTMLElement;
  private readonly controls: HTMLElement;
  private readonly items: HTMLElement[];
  private readonly more: HTMLButtonElement;
  private readonly overflow: HTMLElement;
  private layoutQueued = false;
  private reportedEnd = 0;

  constructor(actions: TitleStripActions) {
    this.title = el("div", "title-text");
    this.project = el("span", "title-project");
    this.project.hidden = true;
    const openButton = stripButton("Open\u2026", "Open files (Ctrl+O)");
    openButton.addEventListener("click", () => actions.open());
    const openWith = stripButton("Open with Encoding", "Open files in a chosen encoding");
    openWith.classList.add("strip-menu");
    openWith.addEventListener("click", () => {
      const box = openWith.getBoundingClientRect();
      actions.openWithEncoding({ x: box.left, y: box.top, width: box.width, height: box.height });
    });
    const saveButton = stripButton("Save", "Save (Ctrl+S)");
    saveButton.addEventListener("click", () => actions.save());
    this.more = stripButton("More", "The controls that do not fit in the strip");
    this.more.classList.add("strip-menu", "strip-more");
    this.more.setAttribute("aria-haspopup", "true");
    this.more.hidden = true;
    this.more.addEventListener("click", () => this.showOverflow(this.overflow.hidden));
    this.overflow = el("div", "strip-overflow");
    this.overflow.hidden = true;
    // A chosen control closes the list; its own handler has run by then.
    this.overflow.addEventListener("click", (event) => {
      if (event.target instanceof HTMLElement && event.target.closest("button")) this.showOverflow(false);
    });
    this.overflow.addEventListener("change", () => this.showOverflow(false));
    this.overflow.addEventListener("keydown", (event) => {
      if (event.key !== "Escape") return;
      this.showOverflow(false);
      this.more.focus();
    });
    document.addEventListener("mousedown", (event) => {
      if (this.overflow.hidden || !(event.target instanceof Node)) return;
      if (!this.overflow.contains(event.target) && !this.more.contains(event.target)) this.showOverflow(false);
    });
    this.items = [openButton, openWith, saveButton];
    // The controls sit at the left, after the window buttons; the rest of the strip drags the window.
    this.controls = el("div", "strip-actions", [...this.items, this.more]);
    this.element = el("header", "title-strip", [this.controls, this.title, this.project, this.overflow]);
    keepFocusOnClick(this.element);
    new ResizeObserver(() => this.queueLayout()).observe(this.element);
  }

  // A control of another part of the page, after the strip's own.
  addControl(...controls: HTMLElement[]): void {
    this.items.push(...controls);
    for (const control of controls) this.controls.insertBefore(control, this.more);
    this.queueLayout();
  }

  private queueLayout(): void {
    if (this.layoutQueued) return;
    this.layoutQueued = true;
    requestAnimationFrame(() => {
      this.layoutQueued = false;
      this.layout();
    });
  }

  private layout(): void {
    for (const item of this.items) this.controls.insertBefore(item, this.more);
    this.more.hidden = true;
    const strip = this.element.getBoundingClientRect();
    const padding = parseFloat(getComputedStyle(this.element).paddingRight) || 0;
    const projectWidth = this.project.hidden ? 0 : this.project.getBoundingClientRect().width;
    const limit = strip.right - padding - projectWidth - titleRoom;
    const fits = () => this.controls.getBoundingClientRect().right <= limit;
    if (!fits()) {
      this.more.hidden = false;
      // The first control always stays: a strip with only More would hide even Open.
      for (let index = this.items.length - 1; index > 0 && !fits(); index--) this.overflow.prepend(this.items[index]);
    }
    if (this.overflow.childElementCount === 0) this.showOverflow(false);
    else if (!this.overflow.hidden) this.placeOverflow();
    const end = this.controlsEnd();
    if (end !== this.reportedEnd) {
      this.reportedEnd = end;
      this.laidOut();
    }
  }

  private showOverflow(show: boolean): void {
    this.overflow.hidden = !show;
    this.more.setAttribute("aria-expanded", String(show));
    if (show) this.placeOverflow();
  }

  // Under the More button, inside the window.
  private placeOverflow(): void {
    const anchor = this.more.getBoundingClientRect();
    const width = this.overflow.getBoundingClientRect().width;
    this.overflow.style.top = `${Math.round(anchor.bottom + 4)}px`;
    this.overflow.style.left = `${Math.round(Math.max(4, Math.min(anchor.left, window.innerWidth - width - 4)))}px`;
  }

  // Where the strip's last control ends, in viewport points: the drag strip starts there.
  controlsEnd(): number {
    return Math.ceil(this.controls.getBoundingClientRect().right);
  }

  // The open project's name, at the strip's right; null hides it.
  setProject(name: string | null): void {
    this.project.textContent = name ?? "";
    this.project.hidden = name === null;
    this.queueLayout();
  }

  setTitle(text: string): void {
    setText(this.title, text);
    if (document.title !== text) document.title = text;
  }
}
