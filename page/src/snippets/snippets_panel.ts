// The snippets panel: the user's snippets in a list, and a form to add, change or delete one.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { OverlayPanel, panelButton as button, panelField as field } from "../ui/overlay_panel";
import { SnippetStore, snippetsChangedEvent, type UserSnippet } from "./user_snippets";

function newId(): string {
  return `snippet-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

export class SnippetsPanel extends OverlayPanel {
  private readonly store: SnippetStore;
  private readonly list: HTMLElement;
  private readonly name: HTMLInputElement;
  private readonly trigger: HTMLInputElement;
  private readonly language: HTMLInputElement;
  private readonly body: HTMLTextAreaElement;
  private readonly deleteButton: HTMLButtonElement;
  private readonly message: HTMLElement;
  private snippets: UserSnippet[] = [];
  private editingId: string | null = null;

  constructor(bridge: Bridge) {
    super("Snippets", { name: "snippets" });
    this.store = new SnippetStore(bridge);
    this.list = el("ul", "snippet-list");
    this.name = el("input", "snippet-name");
    this.trigger = el("input", "snippet-trigger");
    this.trigger.spellcheck = false;
    this.language = el("input", "snippet-language");
    this.language.placeholder = "any";
    this.language.spellcheck = false;
    this.body = el("textarea", "snippet-body");
    this.body.spellcheck = false;
    this.message = el("p", "snippet-message");
    this.message.setAttribute("role", "alert");

    const newButton = button("prefs-button", "New");
    newButton.addEventListener("click", () => this.edit(null));
    const saveButton = button("prefs-button primary", "Save");
    saveButton.addEventListener("click", () => void this.save());
    this.deleteButton = button("prefs-button", "Delete");
    this.deleteButton.addEventListener("click", () => void this.remove());
    const form = el("div", "snippet-form", [
      field("Name", this.name),
      field("Trigger", this.trigger),
      field("Language", this.language),
      field("Text", this.body),
      el("div", "prefs-row", [saveButton, this.deleteButton, newButton]),
    ]);
    this.fill(el("div", "snippet-columns", [this.list, form]), this.message);
    window.addEventListener(snippetsChangedEvent, () => void this.reload());
    this.edit(null);
  }

  // The list the editor expands from.
  get current(): UserSnippet[] {
    return this.snippets;
  }

  protected opened(): void {
    this.message.textContent = "";
    void this.reload();
    this.name.focus();
  }

  async reload(): Promise<void> {
    try {
      this.show(await this.store.load());
    } catch (reason) {
      this.showError(reason);
    }
  }

  private show(list: UserSnippet[]): void {
    this.snippets = list;
    this.list.replaceChildren(
      ...list.map((snippet) => {
        const row = button("snippet-row", "");
        row.append(
          el("span", "snippet-row-name", [snippet.name]),
          el("span", "snippet-row-trigger", [`${snippet.trigger} \u00b7 ${snippet.language || "any"}`]),
        );
        row.dataset.id = snippet.id;
        row.setAttribute("aria-pressed", String(snippet.id === this.editingId));
        row.addEventListener("click", () => this.edit(snippet));
        return el("li", "", [row]);
      }),
    );
  }

  private edit(snippet: UserSnippet | null): void {
    this.editingId = snippet?.id ?? null;
    this.name.value = snippet?.name ?? "";
    this.trigger.value = snippet?.trigger ?? "";
    this.language.value = snippet?.language ?? "";
    this.body.value = snippet?.body ?? "";
    this.deleteButton.disabled = snippet === null;
    this.message.textContent = "";
    this.show(this.snippets);
  }

  private async save(): Promise<void> {
    this.message.textContent = "";
    const id = this.editingId ?? newId();
    const language = this.language.value.trim();
    const snippet: UserSnippet = {
      id,
      name: this.name.value,
      trigger: this.trigger.value,
      language: language === "any" ? "" : language,
      body: this.body.value,
    };
    try {
      const list = await this.store.save(snippet);
      this.editingId = id;
      this.show(list);
      this.deleteButton.disabled = false;
    } catch (reason) {
      this.showError(reason);
    }
  }

  private async remove(): Promise<void> {
    if (this.editingId === null) return;
    try {
      const list = await this.store.remove(this.editingId);
      this.show(list);
      this.edit(null);
    } catch (reason) {
      this.showError(reason);
    }
  }

  private showError(reason: unknown): void {
    this.message.textContent = reason instanceof Error ? reason.message : String(reason);
  }
}
