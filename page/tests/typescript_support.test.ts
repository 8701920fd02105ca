import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import {
  projectSnapshot,
  servicePath,
  type TypeScriptDocument,
  TypeScriptSupport,
  wholeTextWaitsFrom,
  WorkerChannel,
  type WorkerLike,
} from "../src/typescript/typescript_support";
import { CompletionContext } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import type { TypeScriptRequest } from "../src/workers/tools/typescript_service";

// A worker that answers every request, in order, once the current task is done; an Error
// answered is the worker's failure reply.
class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  readonly received: TypeScriptRequest[] = [];
  ended = false;
  constructor(private readonly answer: (request: TypeScriptRequest) => unknown = () => true) {}
  postMessage(message: unknown): void {
    const request = message as TypeScriptRequest;
    this.received.push(request);
    queueMicrotask(() => {
      const result = this.answer(request);
      const data = result instanceof Error ? { ok: false, error: result.message } : { ok: true, result };
      this.onmessage?.({ data } as MessageEvent);
    });
  }
  terminate(): void {
    this.ended = true;
  }
}

// Everything the fakes do runs before the next task.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test("a document's place in the worker follows its language", () => {
  const cases: [TypeScriptDocument, string | null][] = [
    [{ id: "a", path: "/p/main.ts", language: "typescript" }, "/p/main.ts"],
    [{ id: "b", path: "/p/App.JSX", language: "javascript" }, "/p/App.JSX"],
    [{ id: "c", path: null, language: "typescript" }, "/__inkhollow_untitled__/c.ts"],
    [{ id: "d", path: "/p/script", language: "javascript" }, "/p/script.js"],
    [{ id: "e", path: "/p/notes.md", language: "markdown" }, null],
  ];
  for (const [doc, path] of cases) assert.equal(servicePath(doc), path, doc.id);
});

test("the project snapshot carries the editor's texts of open files inside the root", () => {
  const reply = { root: "/p", files: [{ path: "/p/a.ts", text: "disk" }, { path: 3 }, { path: "/p/b.ts", text: "b" }], truncated: true };
  const written: string[] = [];
  const open = [
    ["/p/a.ts", "edited"],
    ["/p/new.ts", "unsaved in root"],
    ["/p2/c.ts", "another root"],
  ].map(([path, text]) => ({ path: path!, text: () => (written.push(path!), text!) }));
  assert.deepEqual(projectSnapshot(reply, open), {
    root: "/p",
    files: [
      { path: "/p/a.ts", text: "edited" },
      { path: "/p/b.ts", text: "b" },
      { path: "/p/new.ts", text: "unsaved in root" },
    ],
    truncated: true,
  });
  assert.deepEqual(projectSnapshot({ root: "", files: [] }, open), { root: "", files: [], truncated: false });
  assert.deepEqual(written, ["/p/a.ts", "/p/new.ts"], "texts outside the root are not written out");
});

test("replies meet their requests in order, and a failed worker fails what waits", async () => {
  const worker = new FakeWorker((request) => request.kind);
  let failed = 0;
  const channel = new WorkerChannel(worker, () => failed++);
  const answers = await Promise.all([
    channel.request({ kind: "hover", path: "/a.ts", text: "", at: 0 }),
    channel.request({ kind: "definition", path: "/a.ts", text: "", at: 0 }),
  ]);
  assert.deepEqual(answers, ["hover", "definition"]);

  const silent = new FakeWorker();
  silent.postMessage = () => {};
  const stuck = new WorkerChannel(silent, () => failed++);
  const waiting = stuck.request({ kind: "diagnostics", path: "/a.ts", text: "" });
  silent.onerror?.({ preventDefault() {} } as ErrorEvent);
  await assert.rejects(waiting, /The tool stopped with an error\./);
  assert.equal(silent.ended, true);
  assert.equal(failed, 1);
});

test("libraries once per page, the project on open, save and disk changes, partial when cut short", async () => {
  const asked: BridgeMessage[] = [];
  let truncated = false;
  const bridge = async (message: BridgeMessage) => {
    asked.push(message);
    if (message.action === "typeScriptLibraries") return [{ path: "/__inkhollow_ts_libs__/lib.d.ts", text: "lib" }];
    const root = String(message["path"] ?? "").startsWith("/q/") ? "/q" : "/p";
    return { root, files: [{ path: `${root}/x.ts`, text: "x" }], truncated };
  };
  const workers: FakeWorker[] = [];
  let active: TypeScriptDocument | null = { id: "1", path: "/p/main.ts", language: "typescript" };
  const partial: boolean[] = [];
  const support = new TypeScriptSupport({
    bridge,
    start: async () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
    active: () => active,
    openTexts: () => [{ path: "/p/main.ts", text: () => "let edited = 1;" }],
    openAt: async () => {},
    partial: (shown) => partial.push(shown),
    say: () => {},
    inputRests: async () => {},
  });
  const projects = () => asked.filter((message) => message.action === "typeScriptProject").map((message) => message["path"]);

  support.documentShown();
  await settle();
  assert.deepEqual(
    workers[0]!.received.map((request) => request.kind),
    ["libraries", "project"],
  );
  assert.deepEqual(workers[0]!.received[1], {
    kind: "project",
    root: "/p",
    files: [
      { path: "/p/x.ts", text: "x" },
      { path: "/p/main.ts", text: "let edited = 1;" },
    ],
  });

  active = { id: "2", path: "/p/src/other.ts", language: "typescript" };
  support.documentShown();
  support.documentShown();
  active = { id: "3", path: "/p/readme.md", language: "markdown" };
  support.documentShown();
  await settle();
  assert.deepEqual(projects(), ["/p/main.ts"], "documents inside the snapshot, or of other languages, need no walk");

  truncated = true;
  active = { id: "4", path: "/q/index.js", language: "javascript" };
  support.documentShown();
  await settle();
  support.refresh();
  await settle();
  assert.deepEqual(projects(), ["/p/main.ts", "/q/index.js", "/q/index.js"]);
  assert.equal(partial.at(-1), true);
  active = { id: "3", path: "/p/readme.md", language: "markdown" };
  support.documentShown();
  assert.equal(partial.at(-1), false, "only beside a TypeScript or JavaScript document");

  workers[0]!.onerror?.({ preventDefault() {} } as ErrorEvent);
  active = { id: "4", path: "/q/index.js", language: "javascript" };
  support.documentShown();
  await settle();
  assert.equal(workers.length, 2, "a failed worker is started again");
  assert.deepEqual(
    workers[1]!.received.map((request) => request.kind),
    ["libraries", "project"],
  );
  assert.equal(asked.filter((message) => message.action === "typeScriptLibraries").length, 1);
});

test("a long document crosses to the worker once; then only what changed goes", async () => {
  const workers: FakeWorker[] = [];
  let fail = false;
  const support = new TypeScriptSupport({
    bridge: async (message) => (message.action === "typeScriptLibraries" ? [] : { root: "/p", files: [] }),
    start: async () => {
      const worker = new FakeWorker((request) => (fail && request.kind === "completions" ? new Error("out of step") : []));
      workers.push(worker);
      return worker;
    },
    active: () => ({ id: "1", path: "/p/long.ts", language: "typescript" }),
    openTexts: () => [],
    openAt: async () => {},
    partial: () => {},
    say: () => {},
    inputRests: async () => {},
  });
  const lines = Array.from({ length: 5000 }, (_, n) => `const v${n} = ${n};`);
  let state = EditorState.create({ doc: lines.join("\n") });
  const typed: unknown[] = [];
  const type = async (insert: string) => {
    state = state.update({ changes: { from: 6, insert } }).state;
    await support.completionSource(new CompletionContext(state, 6 + insert.length, true));
    const sent = workers.at(-1)!.received.filter((request) => request.kind === "completions").at(-1)!;
    typed.push("text" in sent ? sent.text : null);
  };
  await type("a");
  assert.equal(typed[0], state.doc.toString(), "the first request carries the whole text");
  await type("b");
  assert.deepEqual(typed[1], { from: 6, to: 6, insert: "b", length: state.doc.length - 1 });

  fail = true;
  await type("c");
  fail = false;
  await type("d");
  assert.equal(typed[3], state.doc.toString(), "after a failed request the text goes whole again");
  await type("e");
  support.refresh();
  await settle();
  await type("f");
  assert.equal(typed[5], state.doc.toString(), "a new project snapshot holds other texts");
  workers[0]!.onerror?.({ preventDefault() {} } as ErrorEvent);
  await type("g");
  assert.equal(workers.length, 2);
  assert.equal(typed[6], state.doc.toString(), "a new worker holds nothing");
});

test("a very long text waits for a pause in input before it crosses whole; its edits do not", async () => {
  const worker = new FakeWorker(() => []);
  const pauses: (() => void)[] = [];
  const support = new TypeScriptSupport({
    bridge: async (message) => (message.action === "typeScriptLibraries" ? [] : { root: "/p", files: [] }),
    start: async () => worker,
    active: () => ({ id: "1", path: "/p/long.ts", language: "typescript" }),
    openTexts: () => [],
    openAt: async () => {},
    partial: () => {},
    say: () => {},
    inputRests: () => new Promise((resolve) => pauses.push(resolve)),
  });
  let state = EditorState.create({ doc: `let v = 1;\n${"x".repeat(wholeTextWaitsFrom)}` });
  const complete = () => support.completionSource(new CompletionContext(state, 5, true));
  const completions = () => worker.received.filter((request) => request.kind === "completions");
  const first = complete();
  await settle();
  assert.equal(completions().length, 0, "held while keys arrive");
  pauses.shift()!();
  await first;
  assert.equal(completions().length, 1);
  state = state.update({ changes: { from: 4, insert: "w" } }).state;
  await complete();
  assert.equal(completions().length, 2, "an edit goes at once");
  assert.equal(pauses.length, 0);
});
