// A modal dialog over the page: labelled fields, buttons, a busy state and one error line.

import { el } from "./dom";

export interface DialogButton {
  label: string;
  primary?: boolean;
  // Runs the button; a thrown sentence is shown in the dialog, which stays open.
  run: () => unknown;
}

export class Dialog {
  readonly element: HTMLElement;
  readonly body: HTMLElement;
  private readonly error: HTMLElement;
  private readonly buttons: HTMLElement;
  private busyCount = 0;

  constructor(title: string, className = "") {
    this.body = el("div", "dialog-body");
    this.error = el("div", "dialog-error");
    this.error.setAttribute("role", "alert");
    this.error.hidden = true;
    this.buttons = el("div", "dialog-buttons");
    const box = el("form", `dialog ${className}`.trim(), [el("h2", "dialog-title", [title]), this.body, this.error, this.buttons]);
    box.addEventListener("submit", (event) => event.preventDefault());
    box.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        this.close();
      }
    });
    this.element = el("div", "dialog-backdrop", [box]);
  }

  field(label: string, input: HTMLElement, hint = ""): HTMLElement {
    const row = el("label", "dialog-field", [el("span", "dialog-label", [label]), input]);
    if (hint) row.append(el("span", "dialog-hint", [hint]));
    this.body.append(row);
    return row;
  }

  setButtons(buttons: DialogButton[]): void {
    this.buttons.replaceChildren(
      ...buttons.map((choice) => {
        const button = el("button", `dialog-button${choice.primary ? " primary" : ""}`, [choice.label]);
        button.type = choice.primary ? "submit" : "button";
        button.addEventListener("click", (event) => {
          event.preventDefault();
          void this.runButton(choice);
        });
        return button;
      }),
    );
  }

  private async runButton(choice: DialogButton): Promise<void> {
    if (this.busyCount > 0) return;
    this.showError("");
    try {
      await choice.run();
    } catch (reason) {
      this.showError(reason instanceof Error ? reason.message : String(reason));
    }
  }

  // Runs work with the buttons disabled and a busy mark.
  async busy<T>(work: () => Promise<T>): Promise<T> {
    this.busyCount += 1;
    this.element.classList.add("busy");
    for (const button of this.buttons.querySelectorAll("button")) button.disabled = true;
    try {
      return await work();
    } finally {
      this.busyCount -= 1;
      if (this.busyCount === 0) {
        this.element.classList.remove("busy");
        for (const button of this.buttons.querySelectorAll("button")) button.disabled = false;
      }
    }
  }

  showError(text: string): void {
    this.error.textContent = text;
    this.error.hidden = text === "";
  }

  open(): void {
    document.body.append(this.element);
    const first = this.body.querySelector<HTMLElement>("input, select, textarea, button");
    (first ?? this.buttons.querySelector<HTMLElement>("button"))?.focus();
  }

  close(): void {
    this.element.remove();
  }
}

export function textInput(type: "text" | "password" = "text", placeholder = ""): HTMLInputElement {
  const input = el("input", "dialog-input");
  input.type = type;
  input.placeholder = placeholder;
  input.autocomplete = "off";
  input.spellcheck = false;
  return input;
}

export function checkbox(): HTMLInputElement {
  const input = el("input", "dialog-check");
  input.type = "checkbox";
  return input;
}

export function choice(options: readonly (readonly [string, string])[]): HTMLSelectElement {
  const select = el("select", "dialog-select");
  for (const [value, label] of options) select.append(new Option(label, value));
  return select;
}
