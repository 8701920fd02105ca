// The editor's own tools beside the desktop features: user snippets, saved macros and checksums.
// Made before the editor, whose extensions it supplies; installed once by the entry point.

import type { Extension } from "@codemirror/state";
import type { Bridge } from "./bridge";
import { snippetCompletion } from "./snippets/snippet_completion";
import { SnippetsPanel } from "./snippets/snippets_panel";
import { languageOfName, snippetsFor } from "./snippets/user_snippets";
import type { DocumentTab } from "./tab_model";
import { el } from "./ui/dom";

export interface ToolHost {
  bridge: Bridge;
  activeTab(): DocumentTab | null;
}

function stripButton(label: string, title: string, action: () => void): HTMLButtonElement {
  const node = el("button", "strip-button", [label]);
  node.type = "button";
  node.title = title;
  node.addEventListener("click", action);
  return node;
}

export class EditorTools {
  readonly snippets: SnippetsPanel;

  constructor(private readonly host: ToolHost) {
    this.snippets = new SnippetsPanel(host.bridge);
  }

  extensions(): Extension[] {
    return [snippetCompletion({ current: () => snippetsFor(this.snippets.current, this.activeLanguage()) })];
  }

  stripButtons(): HTMLElement[] {
    return [stripButton("Snippets", "Snippets", () => this.snippets.toggle())];
  }

  overlays(): HTMLElement[] {
    return [this.snippets.element];
  }

  start(): void {
    void this.snippets.reload();
  }

  private activeLanguage(): string {
    const tab = this.host.activeTab();
    return tab ? languageOfName(tab.path ?? tab.name) : "";
  }
}
