// The TypeScript and JavaScript language service of the page's worker: the project snapshot the
// native side walked, the standard library declarations, and the document being edited, all in
// memory. Nothing is read from disk and nothing is evaluated.

import ts from "typescript";
import type { TextEdit } from "../../session/text_edits";
import { isSourcePath } from "../../typescript/source_paths";

export interface SourceText {
  path: string;
  text: string;
}

// The editor's text of a document: whole, or the one stretch changed since the text the worker
// was last given for it (a long document is not copied to the worker on every request).
export type DocumentText = string | TextEdit;

export const outOfStepText = "The worker does not hold the text this change was made to.";

export type TypeScriptRequest =
  | { kind: "libraries"; libraries: SourceText[] }
  | { kind: "project"; root: string; files: SourceText[] }
  | { kind: "diagnostics"; path: string; text: DocumentText }
  | { kind: "completions"; path: string; text: DocumentText; at: number }
  | { kind: "hover"; path: string; text: DocumentText; at: number }
  | { kind: "definition"; path: string; text: DocumentText; at: number };

export interface Diagnostic {
  from: number;
  to: number;
  severity: "error" | "warning" | "info";
  message: string;
}

export interface CompletionEntry {
  label: string;
  kind: string;
  sortText: string;
}

export interface Hover {
  from: number;
  to: number;
  text: string;
}

// line from 1, column from 0, as the editor selects.
export interface Definition {
  path: string;
  at: number;
  line: number;
  column: number;
  length: number;
}

// The folder the page's libraries are served under.
export const libraryFolder = "/__inkhollow_ts_libs__/";

const configNames = ["tsconfig.json", "jsconfig.json"];

// What a project without its own settings gets: modern modules, JavaScript alongside, JSX kept.
const defaultOptions: ts.CompilerOptions = {
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
  allowJs: true,
  jsx: ts.JsxEmit.Preserve,
  esModuleInterop: true,
  skipLibCheck: true,
  noEmit: true,
};

function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash <= 0 ? "/" : path.slice(0, slash);
}

// One version of a file's text. The parser asks how it differs from the version it parsed
// before: one change made here lets it reuse the rest of a long document.
class TextSnapshot implements ts.IScriptSnapshot {
  private before?: { snapshot: TextSnapshot; change: ts.TextChangeRange };

  constructor(readonly text: string) {}

  getText(start: number, end: number): string {
    return this.text.substring(start, end);
  }

  getLength(): number {
    return this.text.length;
  }

  getChangeRange(old: ts.IScriptSnapshot): ts.TextChangeRange | undefined {
    return old === this.before?.snapshot ? this.before.change : undefined;
  }

  edited(edit: TextEdit): TextSnapshot {
    const next = new TextSnapshot(this.text.slice(0, edit.from) + edit.insert + this.text.slice(edit.to));
    next.before = { snapshot: this, change: ts.createTextChangeRange(ts.createTextSpan(edit.from, edit.to - edit.from), edit.insert.length) };
    // Only the newest step is kept: older texts are not held on to.
    this.before = undefined;
    return next;
  }
}

interface Entry {
  snapshot: TextSnapshot;
  version: number;
}

export class TypeScriptService {
  private readonly files = new Map<string, Entry>();
  private readonly libraries = new Map<string, string>();
  private folders = new Set<string>();
  private root = "";
  private projectVersion = 0;
  private options: ts.CompilerOptions = defaultOptions;
  private readonly service: ts.LanguageService;

  constructor() {
    const host: ts.LanguageServiceHost = {
      getProjectVersion: () => String(this.projectVersion),
      getCompilationSettings: () => this.options,
      getScriptFileNames: () => [...this.files.keys()].filter(isSourcePath),
      getScriptVersion: (path) => String(this.files.get(path)?.version ?? 0),
      getScriptSnapshot: (path) => {
        const entry = this.files.get(path);
        if (entry) return entry.snapshot;
        const library = this.libraries.get(path);
        return library === undefined ? undefined : ts.ScriptSnapshot.fromString(library);
      },
      getCurrentDirectory: () => this.root || "/",
      getDefaultLibFileName: (options) => libraryFolder + ts.getDefaultLibFileName(options),
      fileExists: (path) => this.read(path) !== undefined,
      readFile: (path) => this.read(path),
      directoryExists: (path) => this.folders.has(path.replace(/\/+$/, "") || "/"),
      getDirectories: (path) => {
        const prefix = path.endsWith("/") ? path : `${path}/`;
        const names = new Set<string>();
        for (const folder of this.folders)
          if (folder.startsWith(prefix) && folder.length > prefix.length) names.add(folder.slice(prefix.length).split("/")[0]!);
        return [...names];
      },
      useCaseSensitiveFileNames: () => true,
    };
    this.service = ts.createLanguageService(host, ts.createDocumentRegistry(true));
  }

  private read(path: string): string | undefined {
    return this.files.get(path)?.snapshot.text ?? this.libraries.get(path);
  }

  handle(request: TypeScriptRequest): unknown {
    switch (request.kind) {
      case "libraries":
        for (const library of request.libraries) this.libraries.set(library.path, library.text);
        this.projectVersion++;
        return true;
      case "project":
        this.setProject(request.root, request.files);
        return true;
      case "diagnostics":
        return this.diagnostics(request.path, request.text);
      case "completions":
        return this.completions(request.path, request.text, request.at);
      case "hover":
        return this.hover(request.path, request.text, request.at);
      case "definition":
        return this.definition(request.path, request.text, request.at);
    }
  }

  // The walked files replace the previous snapshot; an unchanged text keeps its version.
  setProject(root: string, files: SourceText[]): void {
    const next = new Map<string, Entry>();
    for (const file of files) {
      const old = this.files.get(file.path);
      next.set(file.path, old && old.snapshot.text === file.text ? old : { snapshot: new TextSnapshot(file.text), version: (old?.version ?? 0) + 1 });
    }
    this.files.clear();
    for (const [path, entry] of next) this.files.set(path, entry);
    this.root = root;
    this.folders = new Set<string>();
    for (const path of this.files.keys()) for (let folder = folderOf(path); !this.folders.has(folder); folder = folderOf(folder)) {
      this.folders.add(folder);
      if (folder === "/") break;
    }
    this.options = this.optionsFor(root);
    this.projectVersion++;
  }

  // The root's tsconfig.json (else jsconfig.json) over the defaults; settings that do not
  // parse leave the defaults.
  private optionsFor(root: string): ts.CompilerOptions {
    for (const name of configNames) {
      const path = `${root === "/" ? "" : root}/${name}`;
      const text = this.files.get(path)?.snapshot.text;
      if (text === undefined) continue;
      const parsed = ts.parseConfigFileTextToJson(path, text);
      if (parsed.error || typeof parsed.config !== "object" || parsed.config === null) return defaultOptions;
      const settings = (parsed.config as { compilerOptions?: unknown }).compilerOptions ?? {};
      const converted = ts.convertCompilerOptionsFromJson(settings, root, path);
      return { ...defaultOptions, ...(name === "jsconfig.json" ? { allowJs: true } : {}), ...converted.options, noEmit: true };
    }
    return defaultOptions;
  }

  // The editor's text of the document replaces the file's.
  private setDocument(path: string, text: DocumentText): void {
    const old = this.files.get(path);
    if (typeof text !== "string") {
      if (!old || old.snapshot.getLength() !== text.length) throw new Error(outOfStepText);
      if (text.from === text.to && text.insert === "") return;
      this.files.set(path, { snapshot: old.snapshot.edited(text), version: old.version + 1 });
      this.projectVersion++;
      return;
    }
    if (old?.snapshot.text === text) return;
    this.files.set(path, { snapshot: new TextSnapshot(text), version: (old?.version ?? 0) + 1 });
    for (let folder = folderOf(path); !this.folders.has(folder); folder = folderOf(folder)) {
      this.folders.add(folder);
      if (folder === "/") break;
    }
    this.projectVersion++;
  }

  diagnostics(path: string, text: DocumentText): Diagnostic[] {
    this.setDocument(path, text);
    const found = [...this.service.getSyntacticDiagnostics(path), ...this.service.getSemanticDiagnostics(path)];
    return found.map((diagnostic) => {
      const from = diagnostic.start ?? 0;
      return {
        from,
        to: from + (diagnostic.length ?? 0),
        severity:
          diagnostic.category === ts.DiagnosticCategory.Error ? "error" : diagnostic.category === ts.DiagnosticCategory.Warning ? "warning" : "info",
        message: ts.flattenDiagnosticMessageText(diagnostic.messageText, "\n"),
      };
    });
  }

  completions(path: string, text: DocumentText, at: number): CompletionEntry[] {
    this.setDocument(path, text);
    const info = this.service.getCompletionsAtPosition(path, at, {});
    return (info?.entries ?? []).map((entry) => ({ label: entry.name, kind: entry.kind, sortText: entry.sortText }));
  }

  hover(path: string, text: DocumentText, at: number): Hover | null {
    this.setDocument(path, text);
    const info = this.service.getQuickInfoAtPosition(path, at);
    if (!info) return null;
    const signature = ts.displayPartsToString(info.displayParts);
    const documentation = ts.displayPartsToString(info.documentation);
    return {
      from: info.textSpan.start,
      to: info.textSpan.start + info.textSpan.length,
      text: documentation ? `${signature}\n\n${documentation}` : signature,
    };
  }

  // The first definition in a project file: the standard library has no file to open.
  definition(path: string, text: DocumentText, at: number): Definition | null {
    this.setDocument(path, text);
    const found = (this.service.getDefinitionAtPosition(path, at) ?? []).find((entry) => this.files.has(entry.fileName));
    const source = found && this.service.getProgram()?.getSourceFile(found.fileName);
    if (!found || !source) return null;
    const place = source.getLineAndCharacterOfPosition(found.textSpan.start);
    return { path: found.fileName, at: found.textSpan.start, line: place.line + 1, column: place.character, length: found.textSpan.length };
  }
}
