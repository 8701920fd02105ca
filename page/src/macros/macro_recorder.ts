// Recording and replaying macros in the window's editor: Ctrl+Shift+M starts or stops a
// recording, Ctrl+Shift+P plays the last one. A replay is one transaction, so one undo step.

import { type Extension, Prec } from "@codemirror/state";
import { EditorView, keymap, ViewPlugin } from "@codemirror/view";
import { MacroRecording, type MacroStep, recordingFullText, replayEdit } from "./macro_model";

export const noFitText = "The macro does not fit here; nothing was changed.";
export const emptyRecordingText = "Nothing was recorded: the macro has no edits.";
const replayEvent = "input.macro";

export interface RecorderHost {
  message(kind: "info" | "error", text: string): void;
  // Recording started or stopped, or a last macro is there.
  changed(): void;
}

export class MacroRecorder {
  private view: EditorView | null = null;
  private recording: MacroRecording | null = null;
  last: MacroStep[] | null = null;

  constructor(private readonly host: RecorderHost) {}

  get isRecording(): boolean {
    return this.recording !== null;
  }

  extension(): Extension {
    return [
      ViewPlugin.define((view) => {
        this.view = view;
        // A tab switch gives the view another state: the recording ends there.
        return { destroy: () => this.stop() };
      }),
      EditorView.updateListener.of((update) => {
        const recording = this.recording;
        if (!recording) return;
        for (const transaction of update.transactions) {
          if (transaction.isUserEvent(replayEvent)) continue;
          if (!recording.add(transaction)) {
            this.stop();
            this.host.message("info", recordingFullText);
            return;
          }
        }
      }),
      Prec.high(
        keymap.of([
          { key: "Ctrl-Shift-m", run: () => (this.toggle(), true) },
          { key: "Ctrl-Shift-p", run: () => (this.playLast(), true) },
        ]),
      ),
    ];
  }

  toggle(): void {
    if (this.recording) this.stop();
    else this.start();
  }

  start(): void {
    if (!this.view) return;
    this.recording = new MacroRecording(this.view.state.selection.main.head);
    this.host.message("info", "Recording a macro\u2026 Ctrl+Shift+M stops.");
    this.host.changed();
  }

  stop(): void {
    const recording = this.recording;
    if (!recording) return;
    this.recording = null;
    if (recording.hasEdits) {
      this.last = recording.steps;
      if (!recording.full) this.host.message("info", "Macro recorded. Ctrl+Shift+P plays it.");
    } else this.host.message("info", emptyRecordingText);
    this.host.changed();
  }

  playLast(): void {
    if (this.last) this.play(this.last);
  }

  // False when the macro does not fit the document; then nothing changes.
  play(steps: MacroStep[]): boolean {
    const view = this.view;
    if (!view) return false;
    if (this.recording) this.stop();
    const edit = replayEdit(view.state, steps);
    if (!edit) {
      this.host.message("error", noFitText);
      return false;
    }
    view.dispatch({ changes: edit.changes, selection: edit.selection, userEvent: replayEvent, scrollIntoView: true });
    view.focus();
    return true;
  }
}
