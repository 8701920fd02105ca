import assert from "node:assert/strict";
import { test } from "node:test";
import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { MacroRecording, macroLimits, readMacroList, replayEdit } from "../src/macros/macro_model";

function record(doc: string, cursor: number, edits: (state: EditorState) => TransactionSpec[]) {
  let state = EditorState.create({ doc, selection: { anchor: cursor } });
  const recording = new MacroRecording(cursor);
  for (const edit of edits(state)) {
    const transaction = state.update(edit);
    recording.add(transaction);
    state = transaction.state;
  }
  return { recording, state };
}

function replay(doc: string, cursor: number, recording: MacroRecording) {
  const state = EditorState.create({ doc, selection: { anchor: cursor } });
  const edit = replayEdit(state, recording.steps);
  if (!edit) return null;
  const after = state.update({ changes: edit.changes, selection: edit.selection }).state;
  return { text: after.doc.toString(), head: after.selection.main.head };
}

test("positions count from the cursor at record start, also before it", () => {
  // At the cursor after "b", wrap the word before it in quotes.
  const { recording, state } = record("a ab c", 4, () => [
    { changes: { from: 4, insert: '"' }, selection: { anchor: 5 } },
    { changes: { from: 2, insert: '"' }, selection: { anchor: 6 } },
  ]);
  assert.equal(state.doc.toString(), 'a "ab" c');
  assert.deepEqual(recording.steps[1].changes, [{ from: -2, to: -2, insert: '"' }]);
  assert.deepEqual(replay("xy cd", 5, recording), { text: 'xy "cd"', head: 7 });
});

test("a replay that does not fit changes nothing", () => {
  const { recording } = record("abcdef", 3, () => [{ changes: { from: 0, to: 1, insert: "" } }]);
  assert.equal(replay("abc", 2, recording), null, "needs three characters before the cursor");
  assert.deepEqual(replay("abc", 3, recording)?.text, "bc");
});

test("several steps replay as one set of changes with line breaks kept", () => {
  const { recording } = record("", 0, () => [
    { changes: { from: 0, insert: "one\ntwo" }, selection: { anchor: 7 } },
    { changes: { from: 3, to: 4, insert: " " }, selection: EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(7)], 1) },
  ]);
  assert.deepEqual(replay("", 0, recording), { text: "one two", head: 7 });
});

test("recording stops at the step bound", () => {
  let state = EditorState.create({ doc: "" });
  const recording = new MacroRecording(0);
  let added = 0;
  for (let i = 0; i < macroLimits.steps + 3; i += 1) {
    const transaction = state.update({ changes: { from: state.doc.length, insert: "x" } });
    if (!recording.add(transaction)) break;
    added += 1;
    state = transaction.state;
  }
  assert.equal(added, macroLimits.steps);
  assert.equal(recording.full, true);
});

test("the library reply keeps only well-formed macros", () => {
  const good = { id: "a", name: "A", steps: [{ changes: [{ from: -1, to: 0, insert: "" }], ranges: [{ anchor: 0, head: 0 }], main: 0 }] };
  assert.deepEqual(readMacroList([good, { id: "b", name: "B", steps: [{ changes: "x" }] }, 3]), [good]);
});
