// One CodeMirror view for the window; each tab keeps its own editor state (text, selection,
// undo, language, indentation, line break) and its own scroll place.

import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab, selectAll, toggleComment } from "@codemirror/commands";
import { bracketMatching, indentOnInput, indentUnit } from "@codemirror/language";
import { gotoLine, highlightSelectionMatches, openSearchPanel, search, searchKeymap } from "@codemirror/search";
import { Compartment, EditorSelection, EditorState, type Extension, type StateEffect, Text, type TransactionSpec } from "@codemirror/state";
import {
  crosshairCursor,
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
import { type Appearance, editorTheme, zoomTheme } from "./editor_theme";
import { createFindPanel, openReplace } from "./find_panel";
import { defaultIndentation, detectIndentation, type Indentation, indentUnitText } from "./indentation";
import { chooseLanguage, firstLineOf, languageById, plainTextId } from "./languages";
import { type LineBreak, lineBreakOf } from "./line_breaks";
import { parsingNearView } from "./parse_near_view";
import { steppedWidth } from "./stepped_width";
import type { TextSource } from "./session/session_codec";
import { editBetween, TextVersion } from "./session/text_edits";
import type { WindowSettingsValues } from "./window_settings";
import { lockedTextEnds } from "./locked/locked_text";

export interface CursorPlace {
  line: number;
  column: number;
  selected: number;
  // Cursors beyond the main one.
  cursors: number;
}

// What the status line shows of the active document besides the cursor.
export interface DocumentShape {
  language: string;
  indentation: Indentation;
  lineBreak: LineBreak;
}

interface TabState {
  state: EditorState;
  // The text and line break as last loaded or saved, to tell whether the tab holds unsaved changes.
  base: Text;
  baseLineBreak: LineBreak;
  // The last comparison with base, kept until the text changes: cursor moves must not compare
  // a large document again.
  matches: boolean | null;
  // Where the tab was scrolled to when it was last shown.
  scroll: StateEffect<unknown> | null;
  name: string;
  language: string;
  // A language the user picked stays when the file is renamed.
  languagePicked: boolean;
  indentation: Indentation;
  // The window look the state was last configured with.
  windowLook: number;
  // The text's version as last asked for, kept while the text stays the same.
  version?: TextVersion;
}

export interface EditorEvents {
  change(docChanged: boolean): void;
  contextMenu(event: MouseEvent): void;
}

export class EditorHost {
  private readonly view: EditorView;
  private readonly states = new Map<string, TabState>();
  private activeId: string | null = null;
  private readonly language = new Compartment();
  private readonly indentation = new Compartment();
  private readonly lineBreak = new Compartment();
  private readonly look = new Compartment();
  private settings: WindowSettingsValues = { wordWrap: false, zoom: 1 };
  private appearance: Appearance = "dark";
  private lookVersion = 0;

  constructor(
    parent: HTMLElement,
    private readonly events: EditorEvents,
    private readonly extraExtensions: Extension[] = [],
  ) {
    // A shadow root gets its style sheets adopted, which the page's style policy allows.
    const root = parent.attachShadow({ mode: "open" });
    const mount = document.createElement("div");
    mount.className = "editor-mount";
    root.appendChild(mount);
    const sheet = new CSSStyleSheet();
    // Filling the editor's box absolutely: a percentage height would depend on how the page lays it out.
    sheet.replaceSync(".editor-mount { position: absolute; inset: 0; } .editor-mount > .cm-editor { height: 100%; }");
    root.adoptedStyleSheets = [sheet];
    const empty = EditorState.create({ extensions: this.extensions("\n", plainTextId, defaultIndentation) });
    this.view = new EditorView({ parent: mount, root, state: empty });
    this.view.dom.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      this.events.contextMenu(event);
    });
  }

  private lookExtension(): Extension {
    return [editorTheme(this.appearance), zoomTheme(this.settings.zoom), this.settings.wordWrap ? EditorView.lineWrapping : []];
  }

  private extensions(lineBreak: LineBreak, language: string, indentation: Indentation): Extension[] {
    return [
      this.lineBreak.of(EditorState.lineSeparator.of(lineBreak)),
      this.language.of(parsingNearView(languageById(language).support())),
      this.indentation.of(this.indentationExtension(indentation)),
      this.look.of(this.lookExtension()),
      lineNumbers(),
      highlightActiveLineGutter(),
      highlightSpecialChars(),
      history(),
      drawSelection(),
      dropCursor(),
      EditorState.allowMultipleSelections.of(true),
      rectangularSelection(),
      crosshairCursor(),
      indentOnInput(),
      bracketMatching(),
      closeBrackets(),
      highlightActiveLine(),
      steppedWidth(),
      highlightSelectionMatches(),
      search({ top: true, createPanel: createFindPanel }),
      keymap.of([...closeBracketsKeymap, ...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab]),
      ...this.extraExtensions,
      EditorView.updateListener.of((update) => {
        if (update.docChanged && this.activeId !== null) {
          const entry = this.states.get(this.activeId);
          if (entry) entry.matches = null;
        }
        if (update.docChanged || update.selectionSet) this.events.change(update.docChanged);
      }),
    ];
  }

  private indentationExtension(indentation: Indentation): Extension {
    return [indentUnit.of(indentUnitText(indentation)), EditorState.tabSize.of(indentation.width)];
  }

  add(id: string, text: string, name: string): void {
    const lineBreak = lineBreakOf(text);
    const language = chooseLanguage(name, firstLineOf(text));
    const indentation = detectIndentation(text);
    const state = EditorState.create({ doc: text, extensions: this.extensions(lineBreak, language, indentation) });
    this.states.set(id, {
      state,
      base: state.doc,
      baseLineBreak: lineBreak,
      matches: true,
      scroll: null,
      name,
      language,
      languagePicked: false,
      indentation,
      windowLook: this.lookVersion,
    });
  }

  remove(id: string): void {
    this.states.delete(id);
    if (this.activeId === id) this.activeId = null;
  }

  show(id: string): void {
    const next = this.states.get(id);
    if (!next) return;
    if (this.activeId !== null && this.activeId !== id) {
      const current = this.states.get(this.activeId);
      if (current) {
        current.state = this.view.state;
        current.scroll = this.view.scrollSnapshot();
      }
    }
    // The shown tab again: only a state put in its place since (new text) is shown.
    if (this.activeId === id && next.state === this.view.state) return;
    this.activeId = id;
    this.view.setState(next.state);
    const effects: StateEffect<unknown>[] = [];
    if (next.windowLook !== this.lookVersion) {
      effects.push(this.look.reconfigure(this.lookExtension()));
      next.windowLook = this.lookVersion;
    }
    // A tab shown for the first time shows its cursor; one shown before, its old place.
    const head = next.state.selection.main.head;
    effects.push(next.scroll ?? EditorView.scrollIntoView(head, { y: head === 0 ? "start" : "center" }));
    this.view.dispatch({ effects });
  }

  private stateOf(id: string): TabState | undefined {
    const entry = this.states.get(id);
    if (entry && id === this.activeId) entry.state = this.view.state;
    return entry;
  }

  // The tab's state as it stands (the view's own for the tab on screen).
  editorState(id: string): EditorState | null {
    return this.stateOf(id)?.state ?? null;
  }

  // A change made for a tab, through the view when the tab is on screen.
  updateTab(id: string, change: TransactionSpec): void {
    const entry = this.stateOf(id);
    if (!entry) return;
    if (id === this.activeId) this.view.dispatch(change);
    else entry.state = entry.state.update(change).state;
  }

  text(id: string): string {
    // Joined with the document's own line break, not the editor's internal one.
    return this.stateOf(id)?.state.sliceDoc() ?? "";
  }

  ends(id: string, length: number): string | null {
    const state = this.stateOf(id)?.state;
    return state ? lockedTextEnds(state.doc.length, (from, to) => state.sliceDoc(from, to), length) : "";
  }

  // The tab's text as it stands now, read only when asked, with its version.
  textSource(id: string): (TextSource & { text(): string }) | null {
    const entry = this.stateOf(id);
    if (!entry) return null;
    const state = entry.state;
    if (entry.version?.doc !== state.doc || entry.version.lineBreak !== state.lineBreak)
      entry.version = new TextVersion(state.doc, state.lineBreak);
    const version = entry.version;
    return { version, text: () => state.sliceDoc(), editSince: (since) => editBetween(since, version) };
  }

  matchesBase(id: string): boolean {
    const entry = this.stateOf(id);
    if (!entry) return true;
    if (entry.state.lineBreak !== entry.baseLineBreak) return false;
    if (entry.matches === null) {
      const doc = entry.state.doc;
      entry.matches = doc.length === entry.base.length && doc.eq(entry.base);
    }
    return entry.matches;
  }

  setBase(id: string, text: string, version?: unknown): void {
    const entry = this.stateOf(id);
    if (!entry) return;
    // Written out from a version of the tab's text: that text as it is, not split again.
    entry.base =
      version instanceof TextVersion && version.lineBreak === entry.state.lineBreak ? version.doc : Text.of(text.split(entry.state.lineBreak));
    entry.baseLineBreak = entry.state.lineBreak as LineBreak;
    entry.matches = null;
  }

  // A document saved under a new name gets that name's language, unless the user picked one.
  rename(id: string, name: string): void {
    const entry = this.stateOf(id);
    if (!entry || entry.name === name) return;
    entry.name = name;
    if (!entry.languagePicked) this.applyLanguage(id, chooseLanguage(name, firstLineOf(entry.state.sliceDoc(0, 512))));
  }

  // The file's new text replaces the tab's; the selection stays where it was (clamped to the new
  // length) and, for the tab on screen, so does the scroll position.
  reload(id: string, text: string): void {
    const entry = this.stateOf(id);
    if (!entry) return;
    const lineBreak = lineBreakOf(text);
    const fresh = EditorState.create({ doc: text, extensions: this.extensions(lineBreak, entry.language, entry.indentation) });
    const clamp = (at: number) => Math.min(at, fresh.doc.length);
    const ranges = entry.state.selection.ranges.map((r) => EditorSelection.range(clamp(r.anchor), clamp(r.head)));
    const state = fresh.update({ selection: EditorSelection.create(ranges, entry.state.selection.mainIndex) }).state;
    Object.assign(entry, { state, base: state.doc, baseLineBreak: lineBreak, matches: true, windowLook: this.lookVersion });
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
    return { line: line.number, column: range.head - line.from + 1, selected, cursors: state.selection.ranges.length - 1 };
  }

  shape(): DocumentShape {
    const entry = this.activeId === null ? undefined : this.states.get(this.activeId);
    return {
      language: entry?.language ?? plainTextId,
      indentation: entry?.indentation ?? defaultIndentation,
      lineBreak: this.view.state.lineBreak as LineBreak,
    };
  }

  private reconfigureActive(id: string, effect: StateEffect<unknown>): void {
    const entry = this.stateOf(id);
    if (!entry) return;
    if (id === this.activeId) this.view.dispatch({ effects: effect });
    else entry.state = entry.state.update({ effects: effect }).state;
  }

  private applyLanguage(id: string, language: string): void {
    const entry = this.states.get(id);
    if (!entry) return;
    entry.language = language;
    this.reconfigureActive(id, this.language.reconfigure(parsingNearView(languageById(language).support())));
  }

  setLanguage(language: string): void {
    if (this.activeId === null) return;
    const entry = this.states.get(this.activeId);
    if (entry) entry.languagePicked = true;
    this.applyLanguage(this.activeId, language);
    this.events.change(false);
  }

  setIndentation(indentation: Indentation): void {
    if (this.activeId === null) return;
    const entry = this.states.get(this.activeId);
    if (!entry) return;
    entry.indentation = indentation;
    this.reconfigureActive(this.activeId, this.indentation.reconfigure(this.indentationExtension(indentation)));
    this.events.change(false);
  }

  detectIndentation(): Indentation {
    return detectIndentation(this.view.state.sliceDoc(0, 1_000_000));
  }

  // The document's lines stay as they are; saving writes them with the new break.
  setLineBreak(lineBreak: LineBreak): void {
    if (this.activeId === null) return;
    this.reconfigureActive(this.activeId, this.lineBreak.reconfigure(EditorState.lineSeparator.of(lineBreak)));
    this.events.change(true);
  }

  applySettings(settings: WindowSettingsValues, appearance: Appearance): void {
    this.settings = settings;
    this.appearance = appearance;
    this.lookVersion += 1;
    const active = this.activeId === null ? undefined : this.states.get(this.activeId);
    if (active) active.windowLook = this.lookVersion;
    this.view.dispatch({ effects: this.look.reconfigure(this.lookExtension()) });
  }

  focus(): void {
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

  insertAtCursor(text: string): void {
    const { from, to } = this.view.state.selection.main;
    this.view.dispatch({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, userEvent: "input" });
    this.view.focus();
  }

  // False while something else stands in the text's place (a table shown as a grid): the
  // commands below would change or search a text nobody sees.
  private get isShown(): boolean {
    return this.view.dom.getClientRects().length > 0;
  }

  find(): void {
    if (this.isShown) openSearchPanel(this.view);
  }

  replace(): void {
    if (this.isShown) openReplace(this.view);
  }

  toggleComment(): void {
    if (!this.isShown) return;
    toggleComment(this.view);
    this.view.focus();
  }

  // Without a line, asks for one; with a line (from outside), goes straight there.
  goToLine(line?: number): void {
    if (line === undefined) {
      if (!this.isShown) return;
      gotoLine(this.view);
      this.refocusWhenClosed(this.view.dom.querySelector(".cm-dialog"));
      return;
    }
    const doc = this.view.state.doc;
    const target = doc.line(Math.max(1, Math.min(doc.lines, Math.floor(line))));
    this.view.dispatch({
      selection: EditorSelection.cursor(target.from),
      effects: EditorView.scrollIntoView(target.from, { y: "center" }),
    });
    this.view.focus();
  }

  // The editor's dialogs give the text its focus back only when the document's focused element is
  // inside them, which inside the page's shadow root it never is: the focus would go nowhere.
  private refocusWhenClosed(dialog: Element | null): void {
    if (!dialog) return;
    const check = () =>
      setTimeout(() => {
        if (dialog.isConnected) return;
        for (const type of ["keydown", "submit", "click"]) dialog.removeEventListener(type, check, true);
        if (!this.view.hasFocus) this.view.focus();
      });
    for (const type of ["keydown", "submit", "click"]) dialog.addEventListener(type, check, true);
  }

  // Selects `length` characters from a column of a line (1-based), clamped to that line.
  selectAt(line: number, column: number, length: number): void {
    const doc = this.view.state.doc;
    const target = doc.line(Math.max(1, Math.min(doc.lines, Math.floor(line))));
    const from = Math.min(target.to, target.from + Math.max(0, column));
    const to = Math.min(target.to, from + Math.max(0, length));
    this.view.dispatch({ selection: EditorSelection.range(from, to), effects: EditorView.scrollIntoView(from, { y: "center" }) });
    this.view.focus();
  }

  selectAll(): void {
    selectAll(this.view);
    this.view.focus();
  }

  insertText(text: string): void {
    this.view.dispatch(this.view.state.replaceSelection(text), { scrollIntoView: true, userEvent: "input.paste" });
    this.view.focus();
  }

  selectedText(): string {
    const state = this.view.state;
    return state.selection.ranges.map((range) => state.sliceDoc(range.from, range.to)).join(state.lineBreak);
  }

  deleteSelection(): void {
    this.view.dispatch(this.view.state.replaceSelection(""), { userEvent: "delete.cut" });
    this.view.focus();
  }

  get hasSelection(): boolean {
    return this.view.state.selection.ranges.some((range) => !range.empty);
  }
}
