import assert from "node:assert/strict";
import { test } from "node:test";
import type { PageMessage } from "../src/message_center";
import { complaintLine, formatPython, minimalChange, placeAfter, type TextChange } from "../src/python/python_format";

function applied(before: string, change: TextChange | null): string {
  return change ? before.slice(0, change.from) + change.insert + before.slice(change.to) : before;
}

test("the change is the one differing stretch and rebuilds the formatted text", () => {
  const rows: [string, string, TextChange | null][] = [
    ["x = 1\n", "x = 1\n", null],
    ["x=1\n", "x = 1\n", { from: 1, to: 2, insert: " = " }],
    ["a\nx=[1,2]\nb\n", "a\nx = [1, 2]\nb\n", { from: 3, to: 7, insert: " = [1, " }],
    ["", "", null],
    ["\n\n\n", "", { from: 0, to: 3, insert: "" }],
    ["s='\u00e9\ud83d\ude00'\n", 's = "\u00e9\ud83d\ude00"\n', { from: 1, to: 7, insert: ' = "\u00e9\ud83d\ude00"' }],
  ];
  for (const [before, after, expected] of rows) {
    const change = minimalChange(before, after);
    assert.deepEqual(change, expected, JSON.stringify(before));
    assert.equal(applied(before, change), after);
  }
});

test("the cursor keeps its place outside the change and its word inside it", () => {
  const before = "import os\nx=[1,2]\ny=3\nprint(x)\n";
  const after = "import os\n\nx = [1, 2]\ny = 3\nprint(x)\n";
  const change = minimalChange(before, after) as TextChange;
  const rows: [string, number, number][] = [
    ["before the change", 3, 3],
    ["after the change", before.indexOf("print"), after.indexOf("print")],
    ["inside, before an operator", before.indexOf("=3"), after.indexOf("= 3")],
    ["inside, before a line break", before.indexOf("\ny="), after.indexOf("\ny =")],
    ["inside, before a digit", before.indexOf("2]"), after.indexOf("2]")],
  ];
  for (const [name, place, expected] of rows) assert.equal(placeAfter(before, after, change, place), expected, name);
});

test("black's complaint names the line to jump to", () => {
  assert.equal(complaintLine("error: cannot format input.py: Cannot parse: 12:7: def f(:"), 12);
  assert.equal(complaintLine("error: cannot format input.py: Cannot parse for target version Python 3.11: 3:0: x"), 3);
  assert.equal(complaintLine("Python formatting took too long and was stopped."), null);
});

function fakeContext(text: string, reply: () => Promise<unknown>) {
  const said: PageMessage[] = [];
  const state = { text, cleared: 0, applied: [] as TextChange[], jumped: [] as number[] };
  const context = {
    bridge: async (message: Record<string, unknown>) => {
      assert.deepEqual(message, { action: "pythonFormat", text });
      return reply();
    },
    active: () => ({ id: "t1", language: "python" }),
    text: () => state.text,
    cursor: () => ({ anchor: 0, head: 0 }),
    apply: (_id: string, change: TextChange) => {
      state.applied.push(change);
      state.text = applied(state.text, change);
    },
    goToLine: (_id: string, line: number) => state.jumped.push(line),
    say: (_id: string, message: PageMessage) => said.push(message),
    clear: () => state.cleared++,
  };
  return { context, said, state };
}

test("a formatted reply is applied once, after saying it is formatting", async () => {
  const { context, said, state } = fakeContext("x=1\n", async () => "x = 1\n");
  await formatPython(context);
  assert.equal(said[0]?.text, "Formatting\u2026");
  assert.equal(state.text, "x = 1\n");
  assert.equal(state.applied.length, 1);
  assert.equal(state.cleared, 1);
});

test("a reply for text edited meanwhile is dropped", async () => {
  const { context, state } = fakeContext("x=1\n", async () => {
    state.text = "x=12\n";
    return "x = 1\n";
  });
  await formatPython(context);
  assert.equal(state.text, "x=12\n");
  assert.equal(state.applied.length, 0);
});

test("black's complaint is shown as it said it, with a jump to its line", async () => {
  const complaint = "error: cannot format input.py: Cannot parse: 2:6: def f(:\n";
  const { context, said, state } = fakeContext("x\ndef f(:\n", async () => {
    throw new Error(complaint);
  });
  await formatPython(context);
  const shown = said[said.length - 1] as PageMessage;
  assert.equal(shown.kind, "error");
  assert.equal(shown.text, complaint.trimEnd());
  shown.choices?.[0]?.run();
  assert.deepEqual(state.jumped, [2]);
  assert.equal(state.text, "x\ndef f(:\n");
});

test("other languages are left alone", async () => {
  const { context, said } = fakeContext("x=1\n", async () => assert.fail("no call"));
  context.active = () => ({ id: "t1", language: "javascript" });
  await formatPython(context);
  assert.equal(said.length, 0);
});
