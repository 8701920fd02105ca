// Cut, copy and paste for the page's own menu. Keys reach the editor directly; a menu click has
// to ask the web engine, and paste has to ask the native side or the asynchronous clipboard.

import type { Bridge } from "./bridge";

export interface ClipboardEditor {
  focus(): void;
  selectedText(): string;
  deleteSelection(): void;
  insertText(text: string): void;
}

export const pasteUnavailableText = "The clipboard cannot be read from this menu. Press Ctrl+V to paste.";

async function writeText(bridge: Bridge, text: string): Promise<boolean> {
  try {
    return (await bridge({ action: "clipboardWrite", text })) === true;
  } catch {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      return false;
    }
  }
}

// The engine's copy runs the editor's own copy handler (every selected range, its line breaks).
export async function copySelection(bridge: Bridge, editor: ClipboardEditor, cut: boolean): Promise<boolean> {
  editor.focus();
  let done = false;
  try {
    done = document.execCommand(cut ? "cut" : "copy");
  } catch {
    done = false;
  }
  if (done) return true;
  const copied = await writeText(bridge, editor.selectedText());
  if (copied && cut) editor.deleteSelection();
  return copied;
}

function textOf(reply: unknown): string | null {
  if (typeof reply === "string") return reply;
  if (typeof reply === "object" && reply !== null && typeof (reply as Record<string, unknown>)["text"] === "string") {
    return (reply as Record<string, string>)["text"] ?? null;
  }
  return null;
}

// A clipboard without text may hold an image, which `placeImage` puts in the document.
export async function pasteText(
  bridge: Bridge,
  editor: ClipboardEditor,
  placeImage?: (src: string) => Promise<void>,
): Promise<boolean> {
  let text: string | null = null;
  try {
    const reply = await bridge({ action: "clipboardRead" });
    const image = typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>)["image"] : undefined;
    if (typeof image === "string" && placeImage) {
      await placeImage(image);
      return true;
    }
    text = textOf(reply);
  } catch {
    try {
      text = await navigator.clipboard.readText();
    } catch {
      text = null;
    }
  }
  if (text === null) return false;
  editor.insertText(text);
  return true;
}
