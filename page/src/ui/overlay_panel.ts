// A panel shown as a dialog over the page: a title, its content and a Done button; Escape or
// Done closes it. Subclasses fill it once they have built their content and react to opening.

import { el } from "./dom";

export function panelButton(className: string, label: string, title = ""): HTMLButtonElement {
  const node = el("button", className, [label]);
  node.type = "button";
  if (title) node.title = title;
  return node;
}

export function panelField(label: string, input: HTMLElement): HTMLElement {
  return el("label", "snippet-field", [el("span", "snippet-label", [label]), input]);
}

export interface OverlayOptions {
  // Gives the dialog the class "<name>-dialog" and the overlay "<name>-overlay".
  name?: string;
  doneClass?: string;
  // A click beside the dialog closes it too.
  closeOnBackdrop?: boolean;
}

export abstract class OverlayPanel {
  readonly element: HTMLElement;
  private readonly dialog: HTMLElement;
  private readonly done: HTMLButtonElement;

  protected constructor(
    private readonly title: string,
    options: OverlayOptions = {},
  ) {
    const { name, doneClass = "prefs-button", closeOnBackdrop = false } = options;
    this.done = panelButton(doneClass, "Done");
    this.done.addEventListener("click", () => this.close());
    this.dialog = el("div", name ? `prefs-dialog ${name}-dialog` : "prefs-dialog");
    this.dialog.setAttribute("role", "dialog");
    this.dialog.setAttribute("aria-label", title);
    this.element = el("div", name ? `prefs-overlay ${name}-overlay` : "prefs-overlay", [this.dialog]);
    this.element.hidden = true;
    if (closeOnBackdrop) {
      this.element.addEventListener("click", (event) => {
        if (event.target === this.element) this.close();
      });
    }
    this.element.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        this.close();
      }
    });
  }

  // The dialog's content between its title and its Done button.
  protected fill(...content: Node[]): void {
    this.dialog.replaceChildren(el("h1", "prefs-title", [this.title]), ...content, el("div", "prefs-actions", [this.done]));
  }

  // Runs each time the panel is shown.
  protected abstract opened(): void;

  get isOpen(): boolean {
    return !this.element.hidden;
  }

  open(): void {
    this.element.hidden = false;
    this.opened();
  }

  close(): void {
    this.element.hidden = true;
  }

  toggle(): void {
    if (this.isOpen) this.close();
    else this.open();
  }
}
