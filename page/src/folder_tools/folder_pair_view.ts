// One changed file of a folder compare, side by side and read-only, with keys and buttons that
// step from difference to difference.

import { goToNextChunk, goToPreviousChunk, MergeView } from "@codemirror/merge";
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView, keymap, lineNumbers } from "@codemirror/view";
import { editorTheme } from "../editor_theme";
import { el } from "../ui/dom";

export interface PairTexts {
  path: string;
  leftLabel: string;
  rightLabel: string;
  leftText: string;
  rightText: string;
}

export function button(label: string, title: string, run: () => void, className = "prefs-button"): HTMLButtonElement {
  const node = el("button", className, [label]);
  node.type = "button";
  node.title = title;
  node.addEventListener("click", run);
  return node;
}

export class FolderPairView {
  readonly element: HTMLElement;
  private readonly title: HTMLElement;
  private readonly note: HTMLElement;
  private readonly again: HTMLButtonElement;
  private readonly stepButtons: HTMLElement;
  private readonly mount: HTMLElement;
  private readonly root: ShadowRoot;
  private view: MergeView | null = null;

  constructor(back: () => void, compareAgain: () => void) {
    this.title = el("span", "folder-pair-title");
    this.stepButtons = el("span", "folder-pair-steps", [
      button("Previous Difference", "Previous difference (Alt+Up)", () => this.step(false)),
      button("Next Difference", "Next difference (Alt+Down)", () => this.step(true)),
    ]);
    this.note = el("div", "folder-pair-note");
    this.note.setAttribute("role", "alert");
    this.again = button("Compare again", "Compare the two folders again", compareAgain);
    const host = el("div", "folder-pair-host");
    this.root = host.attachShadow({ mode: "open" });
    this.mount = document.createElement("div");
    this.mount.className = "pair-mount";
    this.root.appendChild(this.mount);
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(".pair-mount { height: 100%; overflow: auto; } .cm-mergeView { min-height: 100%; }");
    this.root.adoptedStyleSheets = [sheet];
    this.element = el("section", "folder-pair", [
      el("div", "folder-pair-head", [button("Back", "Back to the changes", back), this.title, this.stepButtons]),
      el("div", "folder-pair-problem", [this.note, this.again]),
      host,
    ]);
    this.element.hidden = true;
  }

  get isOpen(): boolean {
    return !this.element.hidden;
  }

  loading(path: string): void {
    this.clear();
    this.open(path, "Reading\u2026", false);
  }

  show(pair: PairTexts): void {
    this.clear();
    this.open(`${pair.path} \u2014 ${pair.leftLabel} \u2192 ${pair.rightLabel}`, "", false);
    const readOnly = (): Extension[] => {
      const appearance = window.matchMedia("(prefers-color-scheme: light)").matches ? "light" : "dark";
      return [
        lineNumbers(),
        EditorState.readOnly.of(true),
        EditorView.editable.of(false),
        editorTheme(appearance),
        keymap.of([
          { key: "Alt-ArrowDown", run: () => this.step(true) },
          { key: "Alt-ArrowUp", run: () => this.step(false) },
        ]),
      ];
    };
    this.view = new MergeView({
      parent: this.mount,
      root: this.root,
      a: { doc: pair.leftText, extensions: readOnly() },
      b: { doc: pair.rightText, extensions: readOnly() },
      collapseUnchanged: { margin: 3, minSize: 4 },
    });
    this.view.b.focus();
  }

  // A pair that could not be read: its sentence, and the way to fresh results.
  failed(path: string, sentence: string): void {
    this.clear();
    this.open(path, sentence, true);
  }

  close(): void {
    this.clear();
    this.element.hidden = true;
  }

  step(forward: boolean): boolean {
    const side = this.view?.b;
    if (!side) return false;
    return (forward ? goToNextChunk : goToPreviousChunk)({ state: side.state, dispatch: (tr) => side.dispatch(tr) });
  }

  private open(title: string, note: string, again: boolean): void {
    this.title.textContent = title;
    this.note.textContent = note;
    this.note.hidden = note === "";
    this.again.hidden = !again;
    this.stepButtons.hidden = note !== "";
    this.element.hidden = false;
  }

  private clear(): void {
    this.view?.destroy();
    this.view = null;
    this.mount.replaceChildren();
  }
}
