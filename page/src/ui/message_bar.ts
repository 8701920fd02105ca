// The bar that shows refusals and notices in full sentences, with optional choices.

import { el } from "./dom";

export type MessageKind = "error" | "warning" | "info";

export interface MessageChoice {
  label: string;
  run: () => void;
  primary?: boolean;
}

export class MessageBar {
  readonly element: HTMLElement;
  private readonly text: HTMLElement;
  private readonly choices: HTMLElement;

  constructor(onDismiss: () => void) {
    this.text = el("span", "message-text");
    this.choices = el("span", "message-choices");
    const dismiss = el("button", "message-dismiss", ["\u00D7"]);
    dismiss.type = "button";
    dismiss.title = "Dismiss";
    dismiss.addEventListener("click", onDismiss);
    this.element = el("div", "message-bar", [this.text, this.choices, dismiss]);
    this.element.setAttribute("role", "alert");
    this.element.hidden = true;
  }

  show(kind: MessageKind, text: string, choices: MessageChoice[] = []): void {
    this.element.className = `message-bar ${kind}`;
    this.text.textContent = text;
    this.choices.replaceChildren(
      ...choices.map((choice) => {
        const button = el("button", `message-choice${choice.primary ? " primary" : ""}`, [choice.label]);
        button.type = "button";
        button.addEventListener("click", () => choice.run());
        return button;
      }),
    );
    this.element.hidden = false;
  }

  hide(): void {
    this.element.hidden = true;
    this.choices.replaceChildren();
  }
}
