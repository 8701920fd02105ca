// Ctrl+click on a web address in the editor opens it in the user's browser.

import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

const webAddress = /\bhttps?:\/\/[^\s<>"'`]+/gi;

// The web address that covers the column of the line, without trailing punctuation.
export function webAddressAt(line: string, column: number): string | null {
  for (const match of line.matchAll(webAddress)) {
    const url = match[0].replace(/[.,;:!?)\]}]+$/, "");
    const start = match.index ?? 0;
    if (column >= start && column <= start + url.length) return url;
  }
  return null;
}

export function ctrlClickLinks(open: (url: string) => void): Extension {
  return EditorView.domEventHandlers({
    mousedown(event, view) {
      if (!event.ctrlKey || event.button !== 0) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos === null) return false;
      const line = view.state.doc.lineAt(pos);
      const url = webAddressAt(line.text, pos - line.from);
      if (!url) return false;
      event.preventDefault();
      open(url);
      return true;
    },
  });
}
