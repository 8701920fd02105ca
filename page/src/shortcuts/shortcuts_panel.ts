// The Keyboard Shortcuts panel: the twelve menu commands with their keys; record a new key,
// remove one or go back to the built-in key. The native menus apply what is saved, and the
// other windows reload it.

import type { Bridge } from "../bridge";
import { Dialog } from "../ui/dialog";
import { el } from "../ui/dom";
import {
  conflicts,
  effective,
  isQuitKey,
  nativeBindings,
  needsModifier,
  type Overrides,
  readOverrides,
  type Shortcut,
  shortcutForKey,
  shortcutFromKey,
  shortcutItems,
  shortcutText,
  writeOverrides,
} from "./shortcut_model";

export const shortcutsChangedEvent = "keyboard-shortcuts-changed";
export const needsModifierText = "Use Ctrl, Alt or Super with the key.";
export const quitKeyText = "Ctrl+Q stays with Quit.";
// The menu commands the page runs itself when their key reaches it without passing the
// window's menus (a driven session's synthetic keys); in a real window the menus take them.
const pageCommands = new Set(["new", "open", "save", "saveAs", "close", "find"]);
const recordingText = "Type the new keys\u2026";
const noneText = "None";

function smallButton(label: string, title: string): HTMLButtonElement {
  const node = el("button", "shortcut-button", [label]);
  node.type = "button";
  node.title = title;
  return node;
}

export class ShortcutsPanel {
  private dialog: Dialog | null = null;
  private overrides: Overrides = {};
  private recordingId: string | null = null;

  constructor(private readonly bridge: Bridge) {
    window.addEventListener(shortcutsChangedEvent, () => void this.reload());
  }

  // Reads the stored keys once the bridge can answer.
  start(): void {
    void this.reload();
  }

  // The page's command word of the menu command a key press stands for, or null.
  commandForKey(event: KeyboardEvent): string | null {
    const item = shortcutForKey(event, this.overrides);
    return item && pageCommands.has(item.id) ? item.id : null;
  }

  // While a key is recorded, every key press is the panel's.
  get recording(): boolean {
    return this.recordingId !== null;
  }

  async open(): Promise<void> {
    if (this.dialog) return;
    const dialog = new Dialog("Keyboard Shortcuts", "shortcuts-dialog");
    dialog.setButtons([
      { label: "Reset All", run: () => this.store({}) },
      { label: "Done", primary: true, run: () => this.close() },
    ]);
    this.dialog = dialog;
    const close = dialog.close.bind(dialog);
    dialog.close = () => {
      void this.endRecording();
      close();
      this.dialog = null;
    };
    dialog.open();
    await this.reload();
  }

  close(): void {
    this.dialog?.close();
  }

  private async reload(): Promise<void> {
    try {
      this.overrides = readOverrides(await this.bridge({ action: "getKeyboardShortcuts" }));
    } catch (reason) {
      this.dialog?.showError(reason instanceof Error ? reason.message : String(reason));
    }
    this.render();
  }

  private async store(overrides: Overrides): Promise<void> {
    await this.bridge({ action: "saveKeyboardShortcuts", overrides: writeOverrides(overrides), bindings: nativeBindings(overrides) });
    this.overrides = overrides;
    this.render();
  }

  private render(): void {
    const dialog = this.dialog;
    if (!dialog) return;
    const clashes = conflicts(this.overrides);
    const rows = shortcutItems.map((item) => {
      const current = effective(item, this.overrides);
      const keys = el("span", "shortcut-keys", [this.recordingId === item.id ? recordingText : shortcutText(current) || noneText]);
      const row = el("div", "shortcut-row", [el("span", "shortcut-label", [item.label]), keys]);
      row.dataset.id = item.id;
      const clash = clashes.get(item.id);
      if (clash) row.append(el("span", "shortcut-conflict", [`Also the key of ${clash}, which keeps it.`]));
      if (item.fixed) {
        row.append(el("span", "shortcut-fixed", ["Fixed"]));
        return row;
      }
      const record = smallButton("Record", "Type a new key for this command");
      record.addEventListener("click", () => void this.startRecording(item.id, record));
      const remove = smallButton("Remove", "No key for this command");
      remove.disabled = current.key === "";
      remove.addEventListener("click", () => void this.change(item.id, null));
      const reset = smallButton("Reset", `Back to ${shortcutText(item.builtIn)}`);
      reset.disabled = this.overrides[item.id] === undefined;
      reset.addEventListener("click", () => void this.change(item.id, undefined));
      row.append(el("span", "shortcut-actions", [record, remove, reset]));
      return row;
    });
    dialog.body.replaceChildren(el("div", "shortcut-list", rows));
  }

  private async change(id: string, shortcut: Shortcut | null | undefined): Promise<void> {
    const next = { ...this.overrides };
    if (shortcut === undefined) delete next[id];
    else next[id] = shortcut;
    try {
      this.dialog?.showError("");
      await this.store(next);
    } catch (reason) {
      this.dialog?.showError(reason instanceof Error ? reason.message : String(reason));
    }
  }

  // The menus' keys are off while recording, so the combination reaches the page.
  private async startRecording(id: string, button: HTMLButtonElement): Promise<void> {
    await this.endRecording();
    try {
      await this.bridge({ action: "captureKeyboardShortcut", active: true });
    } catch (reason) {
      this.dialog?.showError(reason instanceof Error ? reason.message : String(reason));
      return;
    }
    this.recordingId = id;
    this.render();
    const target = this.dialog?.body.querySelector<HTMLElement>(`.shortcut-row[data-id="${id}"] .shortcut-keys`) ?? button;
    target.tabIndex = -1;
    target.addEventListener("keydown", (event) => void this.recordKey(id, event));
    target.addEventListener("blur", () => void this.endRecording(), { once: true });
    target.focus();
  }

  private async recordKey(id: string, event: KeyboardEvent): Promise<void> {
    if (this.recordingId !== id) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.key === "Escape") {
      await this.endRecording();
      return;
    }
    const shortcut = shortcutFromKey(event);
    if (!shortcut) return;
    const refusal = needsModifier(shortcut) ? needsModifierText : isQuitKey(shortcut) ? quitKeyText : "";
    await this.endRecording();
    if (refusal) this.dialog?.showError(refusal);
    else await this.change(id, shortcut);
  }

  private async endRecording(): Promise<void> {
    if (this.recordingId === null) return;
    this.recordingId = null;
    this.render();
    try {
      await this.bridge({ action: "captureKeyboardShortcut", active: false });
    } catch {
      // The page that started the capture is gone or the native side refused: nothing is held.
    }
  }
}
