// One CodeMirror view for the window; each tab keeps its own editor state (text, selection, undo).

import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { bracketMatching } from "@codemirror/language";
import { highlightSelectionMatches, openSearchPanel, search, searchKeymap } from "@codemirror/search";
import { EditorSelection, EditorState, type Extension, Text } from "@codemirror/state";
import {
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  rectangularSelection,
} from "@codemirror/view";
import { editorTheme } from "./editor_theme";
import { type LineBreak, lineBreakOf } from "./line_breaks";

export interface CursorPlace {
  line: number;
  column: number;
  selected: number;
  lineBreak: LineBreak;
}

interface TabState {
  state: EditorState;
  // The text as last loaded or saved, to tell whether the tab holds unsaved changes.
  base: Text;
  // The last comparison with base, kept until the text changes: cursor moves must not compare
  // a large document again.
  matches: boolean | null;
}

export class EditorHost {
  private readonly view: EditorView;
  private readonly states = new Map<string, TabState>();
  private activeId: string | null = null;

  constructor(
    parent: HTMLElement,
    private readonly onChange: (docChanged: boolean) => void,
    private readonly extraExtensions: Extension[] = [],
  ) {
    // A shadow root gets its style sheets adopted, which the page's style policy allows.
    const root = parent.attachShadow({ mode: "open" });
    const mount = document.createElement("div");
    mount.className = "editor-mount";
    root.appendChild(mount);
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(".editor-mount { height: 100%; } .editor-mount > .cm-editor { height: 100%; }");
    root.adoptedStyleSheets = [sheet];
    this.view = new EditorView({ parent: mount, root, state: this.makeState("") });
  }

  private extensions(lineBreak: LineBreak): Extension[] {
    return [
      EditorState.lineSeparator.of(lineBreak),
      lineNumbers(),
      highlightActiveLineGutter(),
      highlightSpecialChars(),
      history(),
      drawSelection(),
      dropCursor(),
      EditorState.allowMultipleSelections.of(true),
      rectangularSelection(),
      bracketMatching(),
      highlightActiveLine(),
      highlightSelectionMatches(),
      search({ top: true }),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab]),
      EditorState.tabSize.of(4),
      editorTheme,
      ...this.extraExtensions,
      EditorView.updateListener.of((update) => {
        if (update.docChanged && this.activeId !== null) {
          const entry = this.states.get(this.activeId);
          if (entry) entry.matches = null;
        }
        if (update.docChanged || update.selectionSet) this.onChange(update.docChanged);
      }),
    ];
  }

  private makeState(text: string): EditorState {
    return EditorState.create({ doc: text, extensions: this.extensions(lineBreakOf(text)) });
  }

  add(id: string, text: string): void {
    const state = this.makeState(text);
    this.states.set(id, { state, base: state.doc, matches: true });
  }

  remove(id: string): void {
    this.states.delete(id);
    if (this.activeId === id) this.activeId = null;
  }

  show(id: string): void {
    if (this.activeId !== null && this.activeId !== id) {
      const current = this.states.get(this.activeId);
      if (current) current.state = this.view.state;
    }
    const next = this.states.get(id);
    if (!next) return;
    this.activeId = id;
    this.view.setState(next.state);
  }

  private stateOf(id: string): TabState | undefined {
    const entry = this.states.get(id);
    if (entry && id === this.activeId) entry.state = this.view.state;
    return entry;
  }

  text(id: string): string {
    // Joined with the document's own line break, not the editor's internal one.
    return this.stateOf(id)?.state.sliceDoc() ?? "";
  }

  matchesBase(id: string): boolean {
    const entry = this.stateOf(id);
    if (!entry) return true;
    if (entry.matches === null) {
      const doc = entry.state.doc;
      entry.matches = doc.length === entry.base.length && doc.eq(entry.base);
    }
    return entry.matches;
  }

  setBase(id: string, text: string): void {
    const entry = this.states.get(id);
    if (!entry) return;
    entry.base = Text.of(text.split(entry.state.lineBreak));
    entry.matches = null;
  }

  // The file's new text replaces the tab's; the selection stays where it was (clamped to the new
  // length) and, for the tab on screen, so does the scroll position.
  reload(id: string, text: string): void {
    const entry = this.stateOf(id);
    if (!entry) return;
    const fresh = this.makeState(text);
    const clamp = (at: number) => Math.min(at, fresh.doc.length);
    const ranges = entry.state.selection.ranges.map((r) => EditorSelection.range(clamp(r.anchor), clamp(r.head)));
    const state = fresh.update({ selection: EditorSelection.create(ranges, entry.state.selection.mainIndex) }).state;
    this.states.set(id, { state, base: state.doc, matches: true });
    if (id !== this.activeId) return;
    const scroll = this.view.scrollSnapshot();
    this.view.setState(state);
    this.view.dispatch({ effects: scroll });
  }

  cursor(): CursorPlace {
    const state = this.view.state;
    const range = state.selection.main;
    const line = state.doc.lineAt(range.head);
    const selected = state.selection.ranges.reduce((sum, r) => sum + (r.to - r.from), 0);
    return { line: line.number, column: range.head - line.from + 1, selected, lineBreak: state.lineBreak as LineBreak };
  }

  focus(): void {
    this.view.focus();
  }

  // Puts the cursor at the start of a line (1-based) of the shown tab and scrolls to it.
  goToLine(line: number): void {
    const doc = this.view.state.doc;
    const at = doc.line(Math.min(Math.max(1, line), doc.lines)).from;
    this.view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "center" }) });
    this.view.focus();
  }

  // The main selection of the shown tab, in the editor's own offsets.
  selection(): { from: number; to: number; text: string } {
    const { from, to } = this.view.state.selection.main;
    return { from, to, text: this.view.state.sliceDoc(from, to) };
  }

  // One undoable change of the shown tab's text; to of -1 means the end of the text.
  replaceRange(from: number, to: number, text: string): void {
    const end = to < 0 ? this.view.state.doc.length : to;
    this.view.dispatch({
      changes: { from, to: end, insert: text },
      selection: { anchor: from, head: from + text.length },
      userEvent: "input.replace",
    });
  }

  find(): void {
    openSearchPanel(this.view);
  }
}
