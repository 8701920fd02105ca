// Recorded macros: each step is one editing transaction, its positions counted from where the
// main cursor stood when recording began (so positions before it are negative).

import { ChangeSet, EditorSelection, type EditorState, Text, type Transaction } from "@codemirror/state";

export interface MacroEdit {
  from: number;
  to: number;
  insert: string;
}
export interface MacroRange {
  anchor: number;
  head: number;
}
export interface MacroStep {
  changes: MacroEdit[];
  ranges: MacroRange[];
  main: number;
}
export interface SavedMacro {
  id: string;
  name: string;
  steps: MacroStep[];
}

// The native side's bounds, so that a recording that stops here can always be saved.
export const macroLimits = { steps: 512, editsAndRanges: 4096, ranges: 1024, bytes: 262_144 };
export const recordingFullText = "Recording stopped: the macro reached its size limit.";

export class MacroRecording {
  readonly steps: MacroStep[] = [];
  private counted = 0;
  private bytes = 0;
  full = false;

  constructor(private readonly origin: number) {}

  // False when the step would break a bound: the recording ends without it.
  add(transaction: Transaction): boolean {
    if (!transaction.docChanged || this.full) return !this.full;
    const changes: MacroEdit[] = [];
    transaction.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
      changes.push({ from: fromA - this.origin, to: toA - this.origin, insert: inserted.toString() });
    });
    const selection = transaction.state.selection;
    const step: MacroStep = {
      changes,
      ranges: selection.ranges.map((r) => ({ anchor: r.anchor - this.origin, head: r.head - this.origin })),
      main: selection.mainIndex,
    };
    const bytes = JSON.stringify(step).length + 1;
    const counted = this.counted + changes.length + step.ranges.length;
    if (
      this.steps.length + 1 > macroLimits.steps ||
      counted > macroLimits.editsAndRanges ||
      step.ranges.length > macroLimits.ranges ||
      this.bytes + bytes > macroLimits.bytes - 1024
    ) {
      this.full = true;
      return false;
    }
    this.steps.push(step);
    this.counted = counted;
    this.bytes += bytes;
    return true;
  }

  get hasEdits(): boolean {
    return this.steps.some((step) => step.changes.length > 0);
  }
}

const lineBreaks = /\r\n?|\n/;

// The whole replay as one transaction's changes and selection, or null when it does not fit
// the document (a position before its start or beyond its end).
export function replayEdit(
  state: EditorState,
  steps: MacroStep[],
): { changes: ChangeSet; selection: EditorSelection } | null {
  const origin = state.selection.main.head;
  let length = state.doc.length;
  let total = ChangeSet.empty(length);
  let selection: EditorSelection | null = null;
  for (const step of steps) {
    const pieces = [];
    for (const edit of step.changes) {
      const from = edit.from + origin;
      const to = edit.to + origin;
      if (from < 0 || to > length || to < from) return null;
      pieces.push({ from, to, insert: Text.of(edit.insert.split(lineBreaks)) });
    }
    const changes = ChangeSet.of(pieces, length);
    total = total.compose(changes);
    length = changes.newLength;
    const ranges = step.ranges.map((r) => ({ anchor: r.anchor + origin, head: r.head + origin }));
    if (ranges.length === 0 || ranges.some((r) => Math.min(r.anchor, r.head) < 0 || Math.max(r.anchor, r.head) > length))
      return null;
    selection = EditorSelection.create(
      ranges.map((r) => EditorSelection.range(r.anchor, r.head)),
      Math.min(Math.max(step.main, 0), ranges.length - 1),
    );
  }
  return selection ? { changes: total, selection } : null;
}

function isInteger(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value);
}

function isStep(value: unknown): value is MacroStep {
  const step = value as MacroStep;
  return (
    typeof value === "object" && value !== null && Array.isArray(step.changes) && Array.isArray(step.ranges) &&
    isInteger(step.main) &&
    step.changes.every((e) => isInteger(e?.from) && isInteger(e?.to) && typeof e?.insert === "string") &&
    step.ranges.every((r) => isInteger(r?.anchor) && isInteger(r?.head))
  );
}

export function readMacroList(reply: unknown): SavedMacro[] {
  if (!Array.isArray(reply)) return [];
  return reply.filter(
    (m): m is SavedMacro =>
      typeof m?.id === "string" && typeof m?.name === "string" && Array.isArray(m?.steps) && m.steps.every(isStep),
  );
}
