// The project search panel: a query with its options and a file filter, results grouped by
// file as the user types, and the replacement that opens its preview.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import type { MessageKind } from "../ui/message_bar";
import { type FileHits, type IncludeFilter, parseIncludeFilter, type QueryResult, type SearchOptions } from "./search_query";
import { ReplacePreview, type ReplaceHost } from "./replace_preview";
import { SearchTexts } from "./search_texts";
import type { WorkerRequest } from "./search_worker";

declare const SEARCH_WORKER_SCRIPT: string;

export const listedLimit = 5000;

export function summaryText(total: number, files: number, skipped: number): string {
  const results = total === 1 ? "1 result" : `${total} results`;
  const inFiles = files === 1 ? "1 file" : `${files} files`;
  return `${results} in ${inFiles}, ${skipped} not searched`;
}

export function listedText(listed: number): string {
  return `Only the first ${listed} results are listed.`;
}

export interface SearchHost extends ReplaceHost {
  message(kind: MessageKind, text: string): void;
}

function toggle(label: string, title: string): HTMLButtonElement {
  const node = el("button", "search-toggle", [label]);
  node.type = "button";
  node.title = title;
  node.setAttribute("aria-pressed", "false");
  node.addEventListener("click", () => node.setAttribute("aria-pressed", String(node.getAttribute("aria-pressed") !== "true")));
  return node;
}

function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash > 0 ? path.slice(0, slash) : "/";
}

export class SearchPanel {
  readonly element: HTMLElement;
  readonly query: HTMLInputElement;
  private readonly replacement: HTMLInputElement;
  private readonly include: HTMLInputElement;
  private readonly replaceRow: HTMLElement;
  private readonly error: HTMLElement;
  private readonly summary: HTMLElement;
  private readonly results: HTMLElement;
  private readonly spinner: HTMLElement;
  private readonly options: Record<keyof SearchOptions, HTMLButtonElement>;
  private readonly texts: SearchTexts;
  private readonly preview: ReplacePreview;
  private worker: Worker | null = null;
  private workerKey: string | null = null;
  private nextId = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    bridge: Bridge,
    private readonly host: SearchHost,
  ) {
    this.texts = new SearchTexts(bridge);
    this.preview = new ReplacePreview(bridge, host, this.texts, () => this.refresh());
    this.query = el("input", "search-query");
    this.query.type = "search";
    this.query.placeholder = "Search the project";
    this.replacement = el("input", "search-replacement");
    this.replacement.placeholder = "Replace with";
    this.include = el("input", "search-include");
    this.include.placeholder = "Files to include: name, *.md";
    this.options = {
      matchCase: toggle("Aa", "Match Case"),
      wholeWord: toggle("W", "Whole Word"),
      regex: toggle(".*", "Regular Expression"),
    };
    const previewButton = el("button", "search-button", ["Preview"]);
    previewButton.type = "button";
    previewButton.addEventListener("click", () => void this.openPreview());
    const refresh = el("button", "search-button", ["Refresh"]);
    refresh.type = "button";
    refresh.title = "Read the project's files again";
    refresh.addEventListener("click", () => this.refresh());
    const close = el("button", "search-button", ["Close"]);
    close.type = "button";
    close.addEventListener("click", () => this.hide());
    this.spinner = el("span", "search-spinner", ["Reading files\u2026"]);
    this.spinner.hidden = true;
    this.error = el("div", "search-error");
    this.error.setAttribute("role", "alert");
    this.summary = el("div", "search-summary");
    this.results = el("div", "search-results");
    this.replaceRow = el("div", "search-row", [this.replacement, previewButton]);
    this.element = el("aside", "search-panel", [
      el("div", "search-head", [el("span", "search-title", ["Search"]), this.spinner, refresh, close]),
      el("div", "search-row", [this.query, this.options.matchCase, this.options.wholeWord, this.options.regex]),
      this.replaceRow,
      el("div", "search-row", [this.include]),
      this.error,
      this.summary,
      this.results,
    ]);
    this.element.hidden = true;

    this.query.addEventListener("input", () => this.schedule());
    this.query.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        this.results.querySelector<HTMLButtonElement>(".search-hit")?.click();
      }
    });
    this.include.addEventListener("change", () => this.schedule());
    this.include.addEventListener("keydown", (event) => {
      if (event.key === "Enter") this.schedule();
    });
    for (const button of Object.values(this.options)) button.addEventListener("click", () => this.schedule());
    this.element.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        this.hide();
      }
    });
  }

  get filter(): IncludeFilter | null {
    return parseIncludeFilter(this.include.value);
  }

  get searchOptions(): SearchOptions {
    const on = (button: HTMLButtonElement) => button.getAttribute("aria-pressed") === "true";
    return { matchCase: on(this.options.matchCase), wholeWord: on(this.options.wholeWord), regex: on(this.options.regex) };
  }

  show(replace: boolean): void {
    this.element.hidden = false;
    this.replaceRow.hidden = !replace;
    if (replace && this.query.value !== "") this.replacement.focus();
    else this.query.select();
    this.schedule();
  }

  hide(): void {
    this.element.hidden = true;
    this.worker?.terminate();
    this.worker = null;
    this.workerKey = null;
    this.texts.forget();
  }

  // The files changed: read them again, then search again.
  refresh(): void {
    this.workerKey = null;
    this.texts.forget();
    this.schedule();
  }

  private schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.run();
    }, 120);
  }

  // The worker holds the texts of the filter in force; a new filter fetches its own once.
  private async ready(): Promise<{ worker: Worker; skipped: number } | null> {
    const filter = this.filter;
    const key = JSON.stringify(filter);
    this.spinner.hidden = false;
    try {
      const fetched = await this.texts.get(filter);
      if (!this.worker) {
        const url = URL.createObjectURL(new Blob([SEARCH_WORKER_SCRIPT], { type: "text/javascript" }));
        this.worker = new Worker(url);
        setTimeout(() => URL.revokeObjectURL(url), 0);
      }
      if (this.workerKey !== key) {
        this.worker.postMessage({ type: "texts", texts: fetched.texts } satisfies WorkerRequest);
        this.workerKey = key;
      }
      return { worker: this.worker, skipped: fetched.skipped };
    } catch (reason) {
      this.error.textContent = reason instanceof Error ? reason.message : String(reason);
      return null;
    } finally {
      this.spinner.hidden = true;
    }
  }

  private async run(): Promise<void> {
    if (this.element.hidden) return;
    this.error.textContent = "";
    const query = this.query.value;
    if (query === "") {
      this.summary.textContent = "";
      this.results.replaceChildren();
      return;
    }
    const id = (this.nextId += 1);
    const ready = await this.ready();
    if (!ready || id !== this.nextId) return;
    const answer = await new Promise<{ id: number; error?: string; result?: QueryResult }>((resolve) => {
      const listen = (event: MessageEvent) => {
        if (event.data?.id !== id) return;
        ready.worker.removeEventListener("message", listen);
        resolve(event.data);
      };
      ready.worker.addEventListener("message", listen);
      ready.worker.postMessage({ type: "query", id, query, options: this.searchOptions, limit: listedLimit } satisfies WorkerRequest);
    });
    if (id !== this.nextId) return;
    if (answer.error !== undefined || !answer.result) {
      this.error.textContent = answer.error ?? "";
      this.summary.textContent = "";
      this.results.replaceChildren();
      return;
    }
    this.render(answer.result, ready.skipped);
  }

  private render(result: QueryResult, skipped: number): void {
    this.summary.textContent = summaryText(result.total, result.fileCount, skipped);
    const groups = result.files.map((file) => this.group(file));
    if (result.listed < result.total) groups.push(el("div", "search-note", [listedText(result.listed)]));
    this.results.replaceChildren(...groups);
  }

  private group(file: FileHits): HTMLElement {
    const head = el("div", "search-file", [
      el("span", "search-file-name", [file.name]),
      el("span", "search-file-folder", [folderOf(file.path)]),
      el("span", "search-file-count", [String(file.hits.length)]),
    ]);
    head.title = file.path;
    const rows = file.hits.map((hit) => {
      const end = hit.at + hit.to - hit.from;
      const text = el("span", "search-text", [hit.lineText.slice(0, hit.at), el("mark", "", [hit.lineText.slice(hit.at, end)]), hit.lineText.slice(end)]);
      const row = el("button", "search-hit", [el("span", "search-line", [String(hit.line)]), text]);
      row.type = "button";
      row.addEventListener("click", () => void this.host.openAt(file.path, hit.line, hit.column, hit.to - hit.from));
      return row;
    });
    return el("div", "search-group", [head, ...rows]);
  }

  async openPreview(): Promise<void> {
    const matcher = { query: this.query.value, options: this.searchOptions };
    if (matcher.query === "") return;
    await this.preview.open(matcher.query, this.replacement.value, matcher.options, this.filter);
  }
}
