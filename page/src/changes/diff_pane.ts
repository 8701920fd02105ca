// A read-only comparison of two texts in place of the editor: side by side or inline, with
// unchanged runs folded away.

import { MergeView, unifiedMergeView } from "@codemirror/merge";
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView, lineNumbers } from "@codemirror/view";
import { editorTheme } from "../editor_theme";
import { el } from "../ui/dom";

export interface Comparison {
  title: string;
  before: string;
  after: string;
  beforeLabel: string;
  afterLabel: string;
}

const folding = { margin: 3, minSize: 4 };

// The desktop's light or dark preference at the moment the comparison opens.
function readOnly(): Extension[] {
  const appearance = window.matchMedia("(prefers-color-scheme: light)").matches ? "light" : "dark";
  return [lineNumbers(), EditorState.readOnly.of(true), EditorView.editable.of(false), editorTheme(appearance)];
}

export class DiffPane {
  readonly element: HTMLElement;
  private readonly title: HTMLElement;
  private readonly labels: HTMLElement;
  private readonly layout: HTMLButtonElement;
  private readonly note: HTMLElement;
  private readonly mount: HTMLElement;
  private readonly root: ShadowRoot;
  private shown: Comparison | null = null;
  private inline = false;
  private destroy: (() => void) | null = null;

  // The pane takes the place of the covered element (the editor) while it is open.
  constructor(private readonly covered: HTMLElement) {
    this.title = el("span", "diff-title");
    this.labels = el("span", "diff-labels");
    this.layout = el("button", "message-choice diff-layout", ["Inline"]);
    this.layout.type = "button";
    this.layout.addEventListener("click", () => {
      this.inline = !this.inline;
      this.render();
    });
    const close = el("button", "message-choice diff-close", ["Close"]);
    close.type = "button";
    close.addEventListener("click", () => this.close());
    this.note = el("div", "diff-note");
    const host = el("div", "diff-host");
    this.root = host.attachShadow({ mode: "open" });
    this.mount = document.createElement("div");
    this.mount.className = "diff-mount";
    this.root.appendChild(this.mount);
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(
      ".diff-mount { height: 100%; overflow: auto; } .diff-mount .cm-editor { min-height: 100%; }" +
        " .cm-mergeView { height: 100%; }",
    );
    this.root.adoptedStyleSheets = [sheet];
    this.element = el("section", "diff-pane", [
      el("div", "diff-head", [this.title, this.labels, this.layout, close]),
      this.note,
      host,
    ]);
    this.element.hidden = true;
  }

  get isOpen(): boolean {
    return !this.element.hidden;
  }

  show(comparison: Comparison): void {
    this.shown = comparison;
    this.title.textContent = comparison.title;
    this.labels.textContent = `${comparison.beforeLabel} \u2192 ${comparison.afterLabel}`;
    this.note.hidden = true;
    this.layout.hidden = false;
    this.open();
    this.render();
  }

  // A comparison that cannot be drawn: the binary form or an error, as a sentence.
  showNote(title: string, text: string): void {
    this.shown = null;
    this.clear();
    this.title.textContent = title;
    this.labels.textContent = "";
    this.note.textContent = text;
    this.note.hidden = false;
    this.layout.hidden = true;
    this.open();
  }

  private open(): void {
    this.element.hidden = false;
    this.covered.classList.add("diff-covered");
  }

  close(): void {
    if (this.element.hidden) return;
    this.clear();
    this.shown = null;
    this.element.hidden = true;
    this.covered.classList.remove("diff-covered");
  }

  private clear(): void {
    this.destroy?.();
    this.destroy = null;
    this.mount.replaceChildren();
  }

  private render(): void {
    const c = this.shown;
    if (!c) return;
    this.clear();
    this.layout.textContent = this.inline ? "Side by Side" : "Inline";
    if (this.inline) {
      const view = new EditorView({
        parent: this.mount,
        root: this.root,
        doc: c.after,
        extensions: [
          ...readOnly(),
          unifiedMergeView({ original: c.before, mergeControls: false, collapseUnchanged: folding }),
        ],
      });
      this.destroy = () => view.destroy();
    } else {
      const view = new MergeView({
        parent: this.mount,
        root: this.root,
        a: { doc: c.before, extensions: readOnly() },
        b: { doc: c.after, extensions: readOnly() },
        collapseUnchanged: folding,
      });
      this.destroy = () => view.destroy();
    }
  }
}
