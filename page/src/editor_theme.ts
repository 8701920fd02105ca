// The editor's look in dark and light, with its highlighting colours. Its rules live in the
// editor's shadow root, where the style sheets are adopted through the CSS object model, so the
// page needs no inline styles.

import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { tags as t } from "@lezer/highlight";

export type Appearance = "dark" | "light";

interface Palette {
  text: string;
  background: string;
  caret: string;
  selection: string;
  activeLine: string;
  gutter: string;
  gutterText: string;
  gutterActive: string;
  gutterActiveText: string;
  line: string;
  accent: string;
  panel: string;
  field: string;
  fieldBorder: string;
  muted: string;
  syntax: {
    keyword: string;
    name: string;
    definition: string;
    type: string;
    string: string;
    number: string;
    comment: string;
    operator: string;
    meta: string;
    tag: string;
    attribute: string;
    heading: string;
    link: string;
    invalid: string;
  };
}

const palettes: Record<Appearance, Palette> = {
  dark: {
    text: "#eadfd6",
    // A gentle top-to-bottom shade: it also keeps an empty document from painting one flat colour.
    background: "linear-gradient(180deg, #2d2420 0%, #1d1714 100%)",
    caret: "#f2b56b",
    selection: "#6b4a3280",
    activeLine: "#ffffff0a",
    gutter: "#241c19",
    gutterText: "#7d6b62",
    gutterActive: "#2f2622",
    gutterActiveText: "#d9c4b5",
    line: "#3a2e29",
    accent: "#e39b5b",
    panel: "#221a17",
    field: "#2f2622",
    fieldBorder: "#4a3b34",
    muted: "#bfae9f",
    syntax: {
      keyword: "#f08d6c",
      name: "#eadfd6",
      definition: "#f2c98a",
      type: "#8fc7b3",
      string: "#b5cf7f",
      number: "#d8a2e0",
      comment: "#8a7a70",
      operator: "#d3b8a4",
      meta: "#c8a0d8",
      tag: "#f08d6c",
      attribute: "#f2c98a",
      heading: "#f2b56b",
      link: "#86b8e0",
      invalid: "#ff6b6b",
    },
  },
  light: {
    text: "#2b2320",
    background: "linear-gradient(180deg, #fdfaf6 0%, #f5efe8 100%)",
    caret: "#b3541e",
    selection: "#e8c9a880",
    activeLine: "#0000000a",
    gutter: "#f1ebe4",
    gutterText: "#9a8a7f",
    gutterActive: "#e8e0d7",
    gutterActiveText: "#4a3b34",
    line: "#ddd2c7",
    accent: "#b3541e",
    panel: "#f1ebe4",
    field: "#ffffff",
    fieldBorder: "#cbbcaf",
    muted: "#6b5c52",
    syntax: {
      keyword: "#a62f12",
      name: "#2b2320",
      definition: "#8a5a00",
      type: "#1d6f5f",
      string: "#4d7a12",
      number: "#8a2fa0",
      comment: "#8d7f75",
      operator: "#6b4f3f",
      meta: "#7a4f9a",
      tag: "#a62f12",
      attribute: "#8a5a00",
      heading: "#b3541e",
      link: "#1f5fa0",
      invalid: "#d01b1b",
    },
  },
};

function highlighting(s: Palette["syntax"]): HighlightStyle {
  return HighlightStyle.define([
    { tag: [t.keyword, t.controlKeyword, t.moduleKeyword, t.operatorKeyword, t.definitionKeyword, t.modifier], color: s.keyword },
    { tag: [t.self, t.bool, t.null, t.atom], color: s.number },
    { tag: [t.name, t.variableName, t.propertyName], color: s.name },
    { tag: [t.function(t.variableName), t.function(t.propertyName), t.definition(t.variableName), t.definition(t.function(t.variableName))], color: s.definition },
    { tag: [t.typeName, t.className, t.namespace, t.standard(t.name)], color: s.type },
    { tag: [t.string, t.special(t.string), t.character, t.regexp], color: s.string },
    { tag: [t.number, t.integer, t.float, t.unit], color: s.number },
    { tag: [t.comment, t.lineComment, t.blockComment, t.docComment], color: s.comment, fontStyle: "italic" },
    { tag: [t.operator, t.punctuation, t.bracket, t.derefOperator], color: s.operator },
    { tag: [t.meta, t.processingInstruction, t.annotation, t.macroName], color: s.meta },
    { tag: [t.tagName, t.angleBracket], color: s.tag },
    { tag: [t.attributeName], color: s.attribute },
    { tag: [t.heading], color: s.heading, fontWeight: "bold" },
    { tag: [t.strong], fontWeight: "bold" },
    { tag: [t.emphasis], fontStyle: "italic" },
    { tag: [t.link, t.url], color: s.link, textDecoration: "underline" },
    { tag: [t.invalid], color: s.invalid },
  ]);
}

function theme(p: Palette, dark: boolean): Extension {
  return [
    EditorView.theme(
      {
        "&": { height: "100%", color: p.text, background: p.background },
        "&.cm-focused": { outline: "none" },
        ".cm-scroller": {
          fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", monospace',
          lineHeight: "1.55",
        },
        ".cm-content": { caretColor: p.caret, padding: "6px 0" },
        ".cm-cursor, .cm-dropCursor": { borderLeftColor: p.caret, borderLeftWidth: "2px" },
        "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection":
          { backgroundColor: p.selection },
        ".cm-activeLine": { backgroundColor: p.activeLine },
        ".cm-gutters": { backgroundColor: p.gutter, color: p.gutterText, borderRight: `1px solid ${p.line}`, minWidth: "52px" },
        ".cm-lineNumbers .cm-gutterElement": { padding: "0 10px 0 14px" },
        ".cm-activeLineGutter": { backgroundColor: p.gutterActive, color: p.gutterActiveText },
        ".cm-matchingBracket": { backgroundColor: `${p.accent}33`, outline: `1px solid ${p.accent}88` },
        ".cm-nonmatchingBracket": { outline: `1px solid ${p.syntax.invalid}` },
        ".cm-selectionMatch": { backgroundColor: dark ? "#ffffff14" : "#00000012" },
        ".cm-searchMatch": { backgroundColor: `${p.accent}40`, outline: `1px solid ${p.accent}99` },
        ".cm-searchMatch.cm-searchMatch-selected": { backgroundColor: `${p.accent}80` },
        ".cm-panels": { backgroundColor: p.panel, color: p.text, fontFamily: "system-ui, sans-serif", fontSize: "13px" },
        ".cm-panels.cm-panels-top": { borderBottom: `1px solid ${p.line}` },
        ".cm-panels.cm-panels-bottom": { borderTop: `1px solid ${p.line}` },
        ".cm-panel input, .cm-panel button, .cm-textfield": {
          fontFamily: "inherit",
          fontSize: "13px",
          color: p.text,
          backgroundColor: p.field,
          border: `1px solid ${p.fieldBorder}`,
          borderRadius: "4px",
        },
        ".cm-textfield": { padding: "3px 6px" },
        ".cm-button": { backgroundImage: "none", padding: "3px 10px", cursor: "pointer" },
        ".cm-dialog": { padding: "6px 10px" },
        ".find-panel": { display: "flex", flexWrap: "wrap", alignItems: "center", gap: "6px", padding: "6px 10px" },
        ".find-panel .find-row": { display: "flex", alignItems: "center", gap: "6px", width: "100%" },
        ".find-panel .cm-textfield": { flex: "0 1 280px", minWidth: "120px" },
        ".find-panel .find-count": { minWidth: "92px", color: p.muted, fontVariantNumeric: "tabular-nums" },
        ".find-panel .find-count.none": { color: p.syntax.invalid },
        ".find-panel .find-toggle": { minWidth: "30px", padding: "3px 6px", fontFamily: "monospace" },
        ".find-panel .find-toggle[aria-pressed=true]": { backgroundColor: `${p.accent}55`, borderColor: p.accent },
        ".find-panel .find-close": { marginLeft: "auto", border: "0", background: "transparent", color: p.muted, fontSize: "16px" },
      },
      { dark },
    ),
    syntaxHighlighting(highlighting(p.syntax)),
  ];
}

const themes: Record<Appearance, Extension> = { dark: theme(palettes.dark, true), light: theme(palettes.light, false) };

export function editorTheme(appearance: Appearance): Extension {
  return themes[appearance];
}

// The editor's text size at a zoom factor; the rest of the page keeps its size.
export const baseFontSize = 14;
export function zoomTheme(zoom: number): Extension {
  return EditorView.theme({ "&": { fontSize: `${Math.round(baseFontSize * zoom * 10) / 10}px` } });
}
