// The editing commands: what the context menu, the keys and window.editorCommand run in the
// editor itself.

import type { Bridge } from "./bridge";
import { copySelection, pasteText, pasteUnavailableText } from "./clipboard";
import type { Command } from "./commands";
import type { EditorHost } from "./editor_host";
import type { WindowSettings } from "./window_settings";

export interface EditorCommandContext {
  bridge: Bridge;
  editor: EditorHost;
  settings: WindowSettings;
  // A sentence about the window, not about one document.
  tell(text: string): void;
  // Places a pasted image as a card at the cursor.
  placeImage?: (src: string) => Promise<void>;
}

function selectAllIn(focused: Element | null, editor: EditorHost): void {
  if (focused instanceof HTMLInputElement || focused instanceof HTMLTextAreaElement) focused.select();
  else editor.selectAll();
}

export function editorCommands({ bridge, editor, settings, tell, placeImage }: EditorCommandContext): Command[] {
  return [
    {
      word: "cut",
      label: "Cut",
      hint: "Ctrl+X",
      run: () => copySelection(bridge, editor, true),
      enabled: () => editor.hasSelection,
    },
    {
      word: "copy",
      label: "Copy",
      hint: "Ctrl+C",
      run: () => copySelection(bridge, editor, false),
      enabled: () => editor.hasSelection,
    },
    {
      word: "paste",
      label: "Paste",
      hint: "Ctrl+V",
      run: async () => {
        if (!(await pasteText(bridge, editor, placeImage))) tell(pasteUnavailableText);
      },
    },
    // The menu's Select All reaches a focused field of a panel as its own.
    { word: "selectAll", label: "Select All", hint: "Ctrl+A", run: () => selectAllIn(document.activeElement, editor) },
    { word: "toggleComment", label: "Toggle Comment", keys: ["Ctrl+/"], run: () => editor.toggleComment() },
    { word: "goToLine", label: "Go to Line\u2026", keys: ["Ctrl+G"], run: () => editor.goToLine() },
    { word: "replace", label: "Replace\u2026", keys: ["Ctrl+H"], run: () => editor.replace() },
    {
      word: "wordWrap",
      label: "Word Wrap",
      keys: ["Alt+Z"],
      run: () => (settings.wordWrap = !settings.wordWrap),
      checked: () => settings.wordWrap,
    },
    { word: "zoomIn", label: "Zoom In", keys: ["Ctrl+=", "Ctrl++"], run: () => settings.zoom(1) },
    { word: "zoomOut", label: "Zoom Out", keys: ["Ctrl+-"], run: () => settings.zoom(-1) },
    { word: "zoomReset", label: "Actual Size", keys: ["Ctrl+0"], run: () => settings.zoom(0) },
  ];
}

// The page's context menu, by command word; null is a separator.
export const contextMenuWords: readonly (string | null)[] = [
  "cut",
  "copy",
  "paste",
  "selectAll",
  null,
  "toggleComment",
  "goToLine",
  "find",
  "replace",
  "formatDocument",
  "goToDefinition",
  null,
  "wordWrap",
  null,
  "zoomIn",
  "zoomOut",
  "zoomReset",
];
