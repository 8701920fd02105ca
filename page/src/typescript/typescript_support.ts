// Project-aware help in TypeScript and JavaScript documents: diagnostics, completion, hover and
// go to definition from the TypeScript worker, which holds the project snapshot the native side
// walked ("typeScriptProject"), the standard library declarations (asked for once per page) and
// the texts of the open documents.

import type { CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { forceLinting, linter, type Diagnostic as LintDiagnostic } from "@codemirror/lint";
import type { Extension, Text } from "@codemirror/state";
import { EditorView, hoverTooltip, ViewPlugin } from "@codemirror/view";
import type { Bridge } from "../bridge";
import type { CompletionEntry, Definition, Diagnostic, DocumentText, Hover, SourceText, TypeScriptRequest } from "../workers/tools/typescript_service";
import { isSourcePath } from "./source_paths";
import { WorkerTexts } from "./worker_texts";
import { answerOf, type TypeScriptLibrary, typeScriptLibraries, workerFailedText } from "../workers/worker_scripts";

export const partialProjectText = "partial project";
// No hover is asked for this long after the text changed: a pointer resting over the text while
// keys arrive would have the worker look up the name under it after every key.
const hoverAfterTypingMs = 500;
export const noDefinitionText = "No definition found.";
// A text this long crossing to the worker whole holds the page for milliseconds (some 5 ms a
// million characters): it waits for a pause in typing.
export const wholeTextWaitsFrom = 1_000_000;

export interface TypeScriptDocument {
  id: string;
  path: string | null;
  language: string;
}

export interface WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(message: unknown): void;
  terminate(): void;
}

// An open document with a file; its text is only written out when the snapshot takes it.
export interface OpenSource {
  path: string;
  text(): string;
}

export interface TypeScriptHost {
  bridge: Bridge;
  start(): Promise<WorkerLike>;
  active(): TypeScriptDocument | null;
  // The editor's texts of the open documents that have a file.
  openTexts(): OpenSource[];
  openAt(path: string, line: number, column: number, length: number): Promise<void>;
  partial(shown: boolean): void;
  say(text: string): void;
  // Resolves once keys, clicks and wheel turns have paused.
  inputRests(): Promise<void>;
}

const untitledFolder = "/__inkhollow_untitled__/";

// Where the worker keeps the document, or null for a document of another language. An untitled
// document (or one whose name says nothing) gets a name of its language.
export function servicePath(doc: TypeScriptDocument): string | null {
  if (doc.language !== "typescript" && doc.language !== "javascript") return null;
  if (doc.path !== null && isSourcePath(doc.path)) return doc.path;
  return `${doc.path ?? untitledFolder + doc.id}${doc.language === "typescript" ? ".ts" : ".js"}`;
}

function isInside(path: string, root: string): boolean {
  return root !== "" && (path === root || path.startsWith(root === "/" ? "/" : `${root}/`));
}

// The worker answers in the order it was asked, so replies are matched first in, first out.
export class WorkerChannel {
  private readonly pending: { resolve(value: unknown): void; reject(reason: unknown): void }[] = [];

  constructor(
    private readonly worker: WorkerLike,
    private readonly failed: () => void,
  ) {
    worker.onmessage = (event) => {
      const next = this.pending.shift();
      if (!next) return;
      try {
        next.resolve(answerOf(event.data));
      } catch (reason) {
        next.reject(reason);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      this.close();
    };
  }

  request<T>(message: TypeScriptRequest): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      this.pending.push({ resolve: resolve as (value: unknown) => void, reject });
      this.worker.postMessage(message);
    });
  }

  // A worker that failed is ended; what waits on it fails, and the next request starts anew.
  close(): void {
    this.worker.terminate();
    for (const waiting of this.pending.splice(0)) waiting.reject(new Error(workerFailedText));
    this.failed();
  }
}

// The project reply as the worker takes it; files of open documents carry the editor's text.
export function projectSnapshot(reply: unknown, open: OpenSource[]): { root: string; files: SourceText[]; truncated: boolean } {
  const value = typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>) : {};
  const root = typeof value["root"] === "string" ? value["root"] : "";
  const files = new Map<string, string>();
  for (const file of Array.isArray(value["files"]) ? value["files"] : [])
    if (typeof file?.path === "string" && typeof file?.text === "string") files.set(file.path, file.text);
  for (const doc of open) if (files.has(doc.path) || isInside(doc.path, root)) files.set(doc.path, doc.text());
  return { root, files: [...files].map(([path, text]) => ({ path, text })), truncated: value["truncated"] === true };
}

// CodeMirror's icon for the worker's kind of name.
export function completionType(kind: string): string {
  switch (kind) {
    case "function":
    case "local function":
      return "function";
    case "method":
    case "construct":
      return "method";
    case "property":
    case "getter":
    case "setter":
      return "property";
    case "class":
    case "local class":
      return "class";
    case "interface":
      return "interface";
    case "type":
    case "type parameter":
    case "primitive type":
      return "type";
    case "enum":
      return "enum";
    case "keyword":
      return "keyword";
    case "module":
    case "external module name":
      return "namespace";
    case "const":
      return "constant";
    default:
      return "variable";
  }
}

export class TypeScriptSupport {
  private channel: Promise<WorkerChannel> | null = null;
  private libraries: Promise<TypeScriptLibrary[]> | null = null;
  private loading: Promise<void> = Promise.resolve();
  // The root of the snapshot the worker holds; null before the first one.
  private root: string | null = null;
  private truncated = false;
  private shown = "";
  private view: EditorView | null = null;
  private readonly texts = new WorkerTexts();
  private changedAt = Number.NEGATIVE_INFINITY;

  constructor(private readonly host: TypeScriptHost) {}

  private currentPath(): string | null {
    const doc = this.host.active();
    return doc ? servicePath(doc) : null;
  }

  private connect(): Promise<WorkerChannel> {
    if (!this.channel) {
      const made = (async () => {
        const worker = await this.host.start();
        const channel = new WorkerChannel(worker, () => {
          if (this.channel === made) this.channel = null;
          this.root = null;
          this.texts.forget();
        });
        if (!this.libraries) {
          this.libraries = typeScriptLibraries(this.host.bridge);
          this.libraries.catch(() => (this.libraries = null));
        }
        await channel.request({ kind: "libraries", libraries: await this.libraries });
        return channel;
      })();
      made.catch(() => {
        if (this.channel === made) this.channel = null;
      });
      this.channel = made;
    }
    return this.channel;
  }

  // On open and on every tab switch: a document outside the snapshot loads its own project.
  documentShown(): void {
    const doc = this.host.active();
    const path = doc ? servicePath(doc) : null;
    const key = `${doc?.id ?? ""}\n${doc?.path ?? ""}`;
    if (key === this.shown) return;
    this.shown = key;
    this.host.partial(path !== null && this.truncated);
    if (path === null || !doc) return;
    if (this.root === null || doc.path === null || !isInside(doc.path, this.root)) this.refresh();
  }

  // After a save and when files changed on disk: the snapshot is walked again.
  refresh(): void {
    if (this.root === null && this.currentPath() === null) return;
    this.loading = this.loading.then(() => this.load()).catch(() => undefined);
  }

  private async load(): Promise<void> {
    const doc = this.host.active();
    const channel = await this.connect();
    const reply = await this.host.bridge({ action: "typeScriptProject", ...(doc?.path ? { path: doc.path } : {}) });
    const snapshot = projectSnapshot(reply, this.host.openTexts());
    this.texts.forget();
    await channel.request({ kind: "project", root: snapshot.root, files: snapshot.files });
    this.root = snapshot.root;
    this.truncated = snapshot.truncated;
    this.host.partial(this.currentPath() !== null && this.truncated);
    if (this.view) forceLinting(this.view);
  }

  // A request about the document at `path` with the text `doc`.
  private async ask<T>(path: string, doc: Text, request: (text: DocumentText) => TypeScriptRequest): Promise<T> {
    await this.loading;
    const channel = await this.connect();
    if (doc.length >= wholeTextWaitsFrom && !this.texts.holds(path)) await this.host.inputRests();
    try {
      return await channel.request<T>(request(this.texts.next(path, doc)));
    } catch (reason) {
      this.texts.forget(path);
      throw reason;
    }
  }

  readonly completionSource = async (context: CompletionContext): Promise<CompletionResult | null> => {
    const path = this.currentPath();
    if (path === null) return null;
    const word = context.matchBefore(/[\w$]*/);
    const from = word ? word.from : context.pos;
    const afterDot = context.state.sliceDoc(Math.max(0, from - 1), from) === ".";
    if (from === context.pos && !afterDot && !context.explicit) return null;
    const at = context.pos;
    const entries = await this.ask<CompletionEntry[]>(path, context.state.doc, (text) => ({ kind: "completions", path, text, at })).catch(
      () => [] as CompletionEntry[],
    );
    if (context.aborted || entries.length === 0) return null;
    return {
      from,
      options: entries.map((entry) => ({ label: entry.label, type: completionType(entry.kind), sortText: `${entry.sortText}\u0000${entry.label}` })),
      validFor: /^[\w$]*$/,
    };
  };

  // Where the name at the cursor is defined: selected here, or its file opened there.
  async goToDefinition(): Promise<void> {
    const view = this.view;
    const path = this.currentPath();
    if (!view || path === null) return;
    const at = view.state.selection.main.head;
    const found = await this.ask<Definition | null>(path, view.state.doc, (text) => ({ kind: "definition", path, text, at })).catch(() => null);
    if (!found) {
      this.host.say(noDefinitionText);
      return;
    }
    if (found.path === path) {
      view.dispatch({ selection: { anchor: found.at, head: found.at + found.length }, scrollIntoView: true });
      view.focus();
    } else await this.host.openAt(found.path, found.line, found.column, found.length);
  }

  get available(): boolean {
    return this.currentPath() !== null;
  }

  extensions(): Extension[] {
    return [
      ViewPlugin.define((view) => {
        this.view = view;
        return {
          update: (update) => {
            if (update.docChanged) this.changedAt = Date.now();
          },
        };
      }),
      linter(
        async (view) => {
          const path = this.currentPath();
          if (path === null) return [];
          const found = await this.ask<Diagnostic[]>(path, view.state.doc, (text) => ({ kind: "diagnostics", path, text })).catch(
            () => [] as Diagnostic[],
          );
          const end = view.state.doc.length;
          return found.map(
            (diagnostic): LintDiagnostic => ({
              from: Math.min(diagnostic.from, end),
              to: Math.min(diagnostic.to, end),
              severity: diagnostic.severity,
              message: diagnostic.message,
              source: "TypeScript",
            }),
          );
        },
        { delay: 400 },
      ),
      hoverTooltip(async (view, at) => {
        const path = this.currentPath();
        if (path === null || Date.now() - this.changedAt < hoverAfterTypingMs) return null;
        const found = await this.ask<Hover | null>(path, view.state.doc, (text) => ({ kind: "hover", path, text, at })).catch(() => null);
        if (!found || !found.text) return null;
        return {
          pos: found.from,
          end: found.to,
          above: true,
          create: () => {
            const dom = document.createElement("div");
            dom.className = "cm-ts-hover";
            dom.textContent = found.text;
            return { dom };
          },
        };
      }),
      EditorView.baseTheme({
        ".cm-ts-hover": { whiteSpace: "pre-wrap", fontFamily: "monospace", padding: "4px 8px", maxWidth: "640px" },
      }),
    ];
  }
}
