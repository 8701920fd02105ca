// The macros panel: record and stop, play the last recording or save it under a name, and the
// shared library with Play, Rename and Delete for each macro.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { OverlayPanel, panelButton as button } from "../ui/overlay_panel";
import { MacroLibrary, macrosChangedEvent } from "./macro_library";
import type { SavedMacro } from "./macro_model";
import type { MacroRecorder } from "./macro_recorder";

function newId(): string {
  return `macro-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

export class MacrosPanel extends OverlayPanel {
  private readonly library: MacroLibrary;
  private readonly list: HTMLElement;
  private readonly recordButton: HTMLButtonElement;
  private readonly playLastButton: HTMLButtonElement;
  private readonly saveButton: HTMLButtonElement;
  private readonly name: HTMLInputElement;
  private readonly message: HTMLElement;
  private macros: SavedMacro[] = [];

  constructor(
    bridge: Bridge,
    private readonly recorder: MacroRecorder,
  ) {
    super("Macros", { name: "macros" });
    this.library = new MacroLibrary(bridge);
    this.list = el("ul", "macro-list");
    this.recordButton = button("prefs-button", "Record");
    this.recordButton.addEventListener("click", () => {
      const starting = !this.recorder.isRecording;
      if (starting) this.close();
      this.recorder.toggle();
    });
    this.playLastButton = button("prefs-button", "Play Last");
    this.playLastButton.addEventListener("click", () => {
      this.close();
      this.recorder.playLast();
    });
    this.name = el("input", "macro-name");
    this.name.placeholder = "Name";
    this.saveButton = button("prefs-button primary", "Save Last");
    this.saveButton.addEventListener("click", () => void this.saveLast());
    this.message = el("p", "snippet-message");
    this.message.setAttribute("role", "alert");
    this.fill(
      el("p", "prefs-note", ["Ctrl+Shift+M records or stops, Ctrl+Shift+P plays the last recording."]),
      el("div", "prefs-row", [this.recordButton, this.playLastButton, this.name, this.saveButton]),
      this.list,
      this.message,
    );
    window.addEventListener(macrosChangedEvent, () => void this.reload());
    this.recorderChanged();
  }

  protected opened(): void {
    this.message.textContent = "";
    this.recorderChanged();
    void this.reload();
  }

  recorderChanged(): void {
    this.recordButton.textContent = this.recorder.isRecording ? "Stop" : "Record";
    this.playLastButton.disabled = this.recorder.last === null;
    this.saveButton.disabled = this.recorder.last === null;
  }

  async reload(): Promise<void> {
    await this.run(() => this.library.load());
  }

  private async run(action: () => Promise<SavedMacro[]>): Promise<boolean> {
    this.message.textContent = "";
    try {
      this.show(await action());
      return true;
    } catch (reason) {
      this.message.textContent = reason instanceof Error ? reason.message : String(reason);
      return false;
    }
  }

  private async saveLast(): Promise<void> {
    const steps = this.recorder.last;
    if (!steps) return;
    if (await this.run(() => this.library.save({ id: newId(), name: this.name.value, steps }))) this.name.value = "";
  }

  private show(macros: SavedMacro[]): void {
    this.macros = macros;
    this.list.replaceChildren(...macros.map((macro) => this.row(macro)));
  }

  private row(macro: SavedMacro): HTMLElement {
    const label = el("span", "macro-row-name", [macro.name]);
    const play = button("prefs-button", "Play");
    play.addEventListener("click", () => {
      this.close();
      this.recorder.play(macro.steps);
    });
    const rename = button("prefs-button", "Rename");
    rename.addEventListener("click", () => {
      const input = el("input", "macro-rename");
      input.value = macro.name;
      input.addEventListener("keydown", (event) => {
        if (event.key === "Enter") void this.run(() => this.library.save({ ...macro, name: input.value }));
        if (event.key === "Escape") {
          event.stopPropagation();
          this.show(this.macros);
        }
      });
      label.replaceChildren(input);
      input.focus();
      input.select();
    });
    const remove = button("prefs-button", "Delete");
    remove.addEventListener("click", () => void this.run(() => this.library.remove(macro.id)));
    const row = el("li", "macro-row", [label, play, rename, remove]);
    row.dataset.id = macro.id;
    return row;
  }
}
