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
  // Told when the bar goes away without a choice (dismissed, or replaced by another message).
  private dismissed: (() => void) | null = null;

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

  show(kind: MessageKind, text: string, choices: MessageChoice[] = [], dismissed?: () => void): void {
    this.takeDismissed()?.();
    this.dismissed = dismissed ?? null;
    this.element.className = `message-bar ${kind}`;
    this.text.textContent = text;
    this.choices.replaceChildren(
      ...choices.map((choice) => {
        const button = el("button", `message-choice${choice.primary ? " primary" : ""}`, [choice.label]);
        button.type = "button";
        button.addEventListener("click", () => {
          this.dismissed = null;
          this.hide();
          choice.run();
        });
        return button;
      }),
    );
    this.element.hidden = false;
  }

  hide(): void {
    this.element.hidden = true;
    this.choices.replaceChildren();
    this.takeDismissed()?.();
  }

  private takeDismissed(): (() => void) | null {
    const dismissed = this.dismissed;
    this.dismissed = null;
    return dismissed;
  }
}
