// The editor's own tools beside the desktop features: user snippets, saved macros and checksums.
// Made before the editor, whose extensions it supplies; installed once by the entry point.

import type { Extension } from "@codemirror/state";
import { type EditorView, ViewPlugin } from "@codemirror/view";
import type { Bridge } from "./bridge";
import { ChecksumsPanel } from "./checksums/checksums_panel";
import { MacroRecorder } from "./macros/macro_recorder";
import { MacrosPanel } from "./macros/macros_panel";
import { snippetCompletion } from "./snippets/snippet_completion";
import { SnippetsPanel } from "./snippets/snippets_panel";
import { languageOfName, snippetsFor } from "./snippets/user_snippets";
import type { DocumentTab } from "./tab_model";
import { el } from "./ui/dom";
import type { MessageKind } from "./ui/message_bar";

export interface ToolHost {
  bridge: Bridge;
  activeTab(): DocumentTab | null;
  message(kind: MessageKind, text: string): void;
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
  readonly recorder: MacroRecorder;
  readonly macros: MacrosPanel;
  readonly checksums: ChecksumsPanel;
  private view: EditorView | null = null;

  constructor(private readonly host: ToolHost) {
    this.snippets = new SnippetsPanel(host.bridge);
    this.recorder = new MacroRecorder({
      message: (kind, text) => host.message(kind, text),
      changed: () => this.macros.recorderChanged(),
    });
    this.macros = new MacrosPanel(host.bridge, this.recorder);
    this.checksums = new ChecksumsPanel(host.bridge, { documentText: () => this.documentText() });
  }

  extensions(): Extension[] {
    return [
      snippetCompletion({ current: () => snippetsFor(this.snippets.current, this.activeLanguage()) }),
      this.recorder.extension(),
      ViewPlugin.define((view) => {
        this.view = view;
        return {};
      }),
    ];
  }

  stripButtons(): HTMLElement[] {
    return [
      stripButton("Snippets", "Snippets", () => this.snippets.toggle()),
      stripButton("Checksum", "MD5, SHA-256 or SHA-512 of the document or a file", () => this.checksums.toggle()),
      stripButton("Macros", "Macros (Ctrl+Shift+M records, Ctrl+Shift+P plays)", () => this.macros.toggle()),
    ];
  }

  overlays(): HTMLElement[] {
    return [this.snippets.element, this.macros.element, this.checksums.element];
  }

  start(): void {
    void this.snippets.reload();
    void this.macros.reload();
  }

  // The selections' text when any is selected (joined by line breaks), else the whole document.
  private documentText(): { text: string; selection: boolean } | null {
    const state = this.view?.state;
    if (!state || !this.host.activeTab()) return null;
    const selected = state.selection.ranges.filter((range) => !range.empty);
    if (selected.length === 0) return { text: state.sliceDoc(), selection: false };
    return { text: selected.map((range) => state.sliceDoc(range.from, range.to)).join(state.lineBreak), selection: true };
  }

  private activeLanguage(): string {
    const tab = this.host.activeTab();
    return tab ? languageOfName(tab.path ?? tab.name) : "";
  }
}
