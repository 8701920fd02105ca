// The editor's look. Its rules live in the editor's shadow root, where the style sheets are
// adopted through the CSS object model, so the page needs no inline styles.

import { EditorView } from "@codemirror/view";

export const editorTheme = EditorView.theme(
  {
    "&": {
      height: "100%",
      color: "#eadfd6",
      // A gentle top-to-bottom shade: it also keeps an empty document from painting one flat colour.
      background: "linear-gradient(180deg, #2d2420 0%, #1d1714 100%)",
      fontSize: "14px",
    },
    "&.cm-focused": { outline: "none" },
    ".cm-scroller": {
      fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", monospace',
      lineHeight: "1.55",
    },
    ".cm-content": { caretColor: "#f2b56b", tabSize: "4", padding: "6px 0" },
    ".cm-cursor, .cm-dropCursor": { borderLeftColor: "#f2b56b", borderLeftWidth: "2px" },
    "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection":
      { backgroundColor: "#6b4a3280" },
    ".cm-activeLine": { backgroundColor: "#ffffff0a" },
    ".cm-gutters": {
      backgroundColor: "#241c19",
      color: "#7d6b62",
      borderRight: "1px solid #3a2e29",
      minWidth: "52px",
    },
    ".cm-lineNumbers .cm-gutterElement": { padding: "0 10px 0 14px" },
    ".cm-activeLineGutter": { backgroundColor: "#2f2622", color: "#d9c4b5" },
    ".cm-matchingBracket": { backgroundColor: "#e39b5b33", outline: "1px solid #e39b5b88" },
    ".cm-selectionMatch": { backgroundColor: "#ffffff14" },
    ".cm-searchMatch": { backgroundColor: "#e39b5b40", outline: "1px solid #e39b5b99" },
    ".cm-searchMatch.cm-searchMatch-selected": { backgroundColor: "#e39b5b80" },
    ".cm-panels": { backgroundColor: "#221a17", color: "#eadfd6" },
    ".cm-panels.cm-panels-top": { borderBottom: "1px solid #3a2e29" },
    ".cm-panel.cm-search": { padding: "6px 10px", fontFamily: "system-ui, sans-serif", fontSize: "13px" },
    ".cm-panel.cm-search input, .cm-panel.cm-search button": {
      fontFamily: "inherit",
      fontSize: "13px",
      color: "#eadfd6",
      backgroundColor: "#2f2622",
      border: "1px solid #4a3b34",
      borderRadius: "4px",
    },
    ".cm-panel.cm-search input[type=checkbox]": { accentColor: "#e39b5b" },
    ".cm-textfield": { padding: "3px 6px" },
    ".cm-button": { backgroundImage: "none", padding: "3px 10px" },
    ".cm-panel.cm-search [name=close]": { color: "#bfae9f", fontSize: "16px" },
  },
  { dark: true },
);
