// The editor's own tools beside the desktop features: user snippets, saved macros, checksums,
// image cards, the handwriting pad and the text tools that run in workers.
// Made before the editor, whose extensions it supplies; installed once by the entry point.

import type { CompletionSource } from "@codemirror/autocomplete";
import type { EditorState, Extension, TransactionSpec } from "@codemirror/state";
import { type EditorView, ViewPlugin } from "@codemirror/view";
import type { Bridge } from "./bridge";
import { ChecksumsPanel } from "./checksums/checksums_panel";
import type { EditorPage } from "./editor_page";
import { ImageCards } from "./image_cards/image_cards";
import type { DocumentShape } from "./editor_host";
import { HandwritingPad } from "./handwriting/handwriting_pad";
import { TextToolsPanel } from "./workers/text_tools_panel";
import { MacroRecorder } from "./macros/macro_recorder";
import { MacrosPanel } from "./macros/macros_panel";
import { snippetCompletion } from "./snippets/snippet_completion";
import { SnippetsPanel } from "./snippets/snippets_panel";
import { languageOfName, snippetsFor } from "./snippets/user_snippets";
import type { DocumentTab } from "./tab_model";
import { el } from "./ui/dom";
import type { MessageKind } from "./ui/message_bar";

// What the tools need of the editor once it exists.
export interface ToolEditor {
  matchesBase(id: string): boolean;
  editorState(id: string): EditorState | null;
  updateTab(id: string, change: TransactionSpec): void;
  text(id: string): string;
  shape(): DocumentShape;
  selection(): { from: number; to: number; text: string };
  replaceRange(from: number, to: number, text: string): void;
  // Replaces the selection, leaves the cursor after the text and focuses the editor.
  insertAtCursor(text: string): void;
  goToLine(line?: number): void;
}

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
  readonly cards: ImageCards;
  readonly textTools: TextToolsPanel;
  readonly handwriting: HandwritingPad;
  private view: EditorView | null = null;
  private tabs: ToolEditor | null = null;
  private page: EditorPage | null = null;

  constructor(private readonly host: ToolHost) {
    this.snippets = new SnippetsPanel(host.bridge);
    this.recorder = new MacroRecorder({
      message: (kind, text) => host.message(kind, text),
      changed: () => this.macros.recorderChanged(),
    });
    this.macros = new MacrosPanel(host.bridge, this.recorder);
    this.checksums = new ChecksumsPanel(host.bridge, { documentText: () => this.documentText() });
    this.handwriting = new HandwritingPad(host.bridge, {
      insert: (text) => {
        if (!this.tabs || !host.activeTab()) return false;
        this.tabs.insertAtCursor(text);
        return true;
      },
    });
    this.cards = new ImageCards({
      bridge: host.bridge,
      changed: () => this.page?.onSessionChange(),
      activeTab: () => host.activeTab(),
      matchesFile: (id) => this.tabs?.matchesBase(id) ?? false,
      message: (kind, text) => host.message(kind, text),
      editorState: (id) => this.tabs?.editorState(id) ?? null,
      updateTab: (id, change) => this.tabs?.updateTab(id, change),
    });
    this.textTools = new TextToolsPanel({
      bridge: host.bridge,
      shown: () => {
        const tab = host.activeTab();
        if (!tab || !this.tabs) return null;
        const shape = this.tabs.shape();
        return { id: tab.id, text: this.tabs.text(tab.id), language: shape.language, lineBreak: shape.lineBreak, selection: this.tabs.selection() };
      },
      documents: () => (this.page?.openTabs ?? []).map((tab) => ({ id: tab.id, name: tab.name, text: this.tabs?.text(tab.id) ?? "" })),
      goTo: (id, line) => {
        if (this.page?.activeTab?.id !== id) this.page?.activate(id);
        this.tabs?.goToLine(line);
      },
      openText: (text) => this.page?.openText(text),
      replace: (from, to, text) => this.tabs?.replaceRange(from, to, text),
    });
  }

  // The editor and the page exist once the tools' extensions are in the editor.
  attach(tabs: ToolEditor, page: EditorPage): void {
    this.tabs = tabs;
    this.page = page;
    page.documentOpened = (id, file) => this.cards.opened(id, file);
    page.documentSaved = (doc, transformed) => void this.cards.saved(doc, transformed);
    page.documentRestored = (id, extras) => this.cards.restored(id, extras);
    page.sessionCards = (id) => this.cards.sessionCards(id);
  }

  // completions: the editor's further completion sources, listed after the snippets.
  extensions(completions: readonly CompletionSource[] = []): Extension[] {
    return [
      snippetCompletion({ current: () => snippetsFor(this.snippets.current, this.activeLanguage()) }, completions),
      this.recorder.extension(),
      this.cards.extensions(),
      ViewPlugin.define((view) => {
        this.view = view;
        return {};
      }),
    ];
  }

  // A card at the shown document's cursor.
  async placeImage(src: string): Promise<void> {
    if (this.view) await this.cards.place(this.view, src);
  }

  stripButtons(): HTMLElement[] {
    return [
      stripButton("Snippets", "Snippets", () => this.snippets.toggle()),
      stripButton("Checksum", "MD5, SHA-256 or SHA-512 of the document or a file", () => this.checksums.toggle()),
      stripButton("Macros", "Macros (Ctrl+Shift+M records, Ctrl+Shift+P plays)", () => this.macros.toggle()),
      stripButton("Handwriting", "Write a line by hand and insert it as text", () => this.handwriting.toggle()),
      stripButton("Text Tools", "Outline, filter, search open files, extract, list, CSV and JSON tools", () => this.textTools.toggle()),
    ];
  }

  overlays(): HTMLElement[] {
    return [this.snippets.element, this.macros.element, this.checksums.element, this.handwriting.element, this.textTools.element];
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
