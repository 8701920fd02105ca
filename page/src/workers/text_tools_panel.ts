// The Text Tools panel: the page's worker tools over the shown document (outline, filter,
// extraction, list operations, CSV to JSON, JSON check and explorer) and a search through
// every open document. Each tool runs in its own worker; a tool whose script is missing says
// so and the others keep working.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { OverlayPanel, panelButton } from "../ui/overlay_panel";
import { runInWorker, type WorkerAction, WorkerScripts } from "./worker_scripts";
import { type ExtractionKind, extractionKinds } from "./tools/extraction";
import type { FilterResult } from "./tools/filter_view";
import type { JsonTree } from "./tools/json_explorer";
import type { JsonVerdict } from "./tools/json_validation";
import { type ListOperation, listOperations } from "./tools/list_tools";
import type { SearchDocument, SearchHit } from "./tools/open_file_search";
import type { OutlineItem } from "./tools/outline";

export interface ShownDocument {
  id: string;
  text: string;
  language: string;
  lineBreak: string;
  // The main selection; empty when nothing is selected.
  selection: { from: number; to: number; text: string };
}

export interface TextToolsHost {
  bridge: Bridge;
  shown(): ShownDocument | null;
  documents(): SearchDocument[];
  goTo(id: string, line: number): void;
  openText(text: string): void;
  // One undoable change of the shown document.
  replace(from: number, to: number, text: string): void;
}

interface Tool {
  id: string;
  label: string;
  action: WorkerAction;
  // What the query field asks for; none: no query.
  query?: string;
  choices?: readonly { id: string; label: string }[];
  // Pattern and case options of the query.
  matching?: boolean;
}

const tools: readonly Tool[] = [
  { id: "outline", label: "Outline", action: "outlineWorker" },
  { id: "filter", label: "Filter Lines", action: "filterViewWorker", query: "Show lines containing", matching: true },
  { id: "search", label: "Search Open Files", action: "openFileSearchWorker", query: "Search for", matching: true },
  { id: "extract", label: "Extract", action: "extractionWorker", choices: extractionKinds, query: "Pattern" },
  { id: "list", label: "List Tools", action: "listWorker", choices: listOperations },
  { id: "csv", label: "CSV to JSON", action: "csvWorker" },
  { id: "validate", label: "Validate JSON", action: "jsonValidationWorker" },
  { id: "explore", label: "JSON Explorer", action: "jsonExplorerWorker" },
];

interface Row {
  label: string;
  detail?: string;
  depth?: number;
  go?: () => void;
}

function countText(shown: number, total: number, noun: string): string {
  const word = total === 1 ? noun : `${noun}s`;
  return shown < total ? `${total} ${word}; the first ${shown} are listed.` : `${total} ${word}.`;
}

export class TextToolsPanel extends OverlayPanel {
  private readonly scripts: WorkerScripts;
  private readonly tool: HTMLSelectElement;
  private readonly choice: HTMLSelectElement;
  private readonly query: HTMLInputElement;
  private readonly pattern: HTMLInputElement;
  private readonly matchCase: HTMLInputElement;
  private readonly matchingRow: HTMLElement;
  private readonly runButton: HTMLButtonElement;
  private readonly status: HTMLElement;
  private readonly results: HTMLElement;

  constructor(private readonly host: TextToolsHost) {
    super("Text Tools", { name: "text-tools" });
    this.scripts = new WorkerScripts(host.bridge);
    this.tool = el("select", "text-tools-tool");
    for (const tool of tools) {
      const option = el("option", "", [tool.label]);
      option.value = tool.id;
      this.tool.append(option);
    }
    this.tool.addEventListener("change", () => this.toolChanged());
    this.choice = el("select", "text-tools-choice");
    this.choice.addEventListener("change", () => this.toolChanged(false));
    this.query = el("input", "text-tools-query");
    this.query.spellcheck = false;
    this.query.addEventListener("keydown", (event) => {
      if (event.key === "Enter") void this.run();
    });
    this.pattern = el("input", "text-tools-pattern");
    this.pattern.type = "checkbox";
    this.matchCase = el("input", "text-tools-case");
    this.matchCase.type = "checkbox";
    this.matchingRow = el("div", "prefs-row", [
      el("label", "", [this.pattern, "Regular expression"]),
      el("label", "", [this.matchCase, "Match case"]),
    ]);
    this.runButton = panelButton("prefs-button primary", "Run");
    this.runButton.addEventListener("click", () => void this.run());
    this.status = el("p", "prefs-note text-tools-status");
    this.status.setAttribute("role", "status");
    this.results = el("ul", "text-tools-results");
    this.fill(
      el("div", "prefs-row", [this.tool, this.choice, this.query, this.runButton]),
      this.matchingRow,
      this.status,
      this.results,
    );
    this.toolChanged();
  }

  protected opened(): void {
    this.tool.focus();
  }

  private get current(): Tool {
    return tools.find((tool) => tool.id === this.tool.value) ?? (tools[0] as Tool);
  }

  private toolChanged(newTool = true): void {
    const tool = this.current;
    if (newTool) {
      this.choice.replaceChildren(
        ...(tool.choices ?? []).map((choice) => {
          const option = el("option", "", [choice.label]);
          option.value = choice.id;
          return option;
        }),
      );
      this.results.replaceChildren();
      this.status.textContent = "";
    }
    this.choice.hidden = !tool.choices;
    const wantsQuery = tool.id === "extract" ? this.choice.value === "pattern" : tool.query !== undefined;
    this.query.hidden = !wantsQuery;
    this.query.placeholder = tool.query ?? "";
    this.matchingRow.hidden = !tool.matching;
  }

  private say(text: string, rows: Row[] = []): void {
    this.status.textContent = text;
    this.results.replaceChildren(
      ...rows.map((row) => {
        const item = el("li", "text-tools-row");
        const label = el("button", "text-tools-go", [row.label]);
        label.type = "button";
        label.disabled = !row.go;
        if (row.go) label.addEventListener("click", row.go);
        if (row.depth) label.style.paddingLeft = `${row.depth * 14}px`;
        item.append(label);
        if (row.detail) item.append(el("span", "text-tools-detail", [row.detail]));
        return item;
      }),
    );
  }

  async run(): Promise<void> {
    const tool = this.current;
    const shown = this.host.shown();
    if (!shown && tool.id !== "search") {
      this.say("Open a document first.");
      return;
    }
    this.runButton.disabled = true;
    this.results.setAttribute("aria-busy", "true");
    this.status.textContent = "Working\u2026";
    try {
      await this.runTool(tool, shown as ShownDocument);
    } catch (reason) {
      this.say(reason instanceof Error ? reason.message : String(reason));
    } finally {
      this.runButton.disabled = false;
      this.results.removeAttribute("aria-busy");
    }
  }

  private ask<T>(tool: Tool, request: unknown): Promise<T> {
    return runInWorker<T>(this.scripts, tool.action, request);
  }

  private async runTool(tool: Tool, doc: ShownDocument): Promise<void> {
    const go = (line: number, id = doc.id) => () => this.host.goTo(id, line);
    const matching = { pattern: this.pattern.checked, caseSensitive: this.matchCase.checked };
    switch (tool.id) {
      case "outline": {
        const items = await this.ask<OutlineItem[]>(tool, { text: doc.text, language: doc.language });
        this.say(items.length === 0 ? "No headings, classes or functions found." : countText(items.length, items.length, "entry"),
          items.map((item) => ({ label: item.text, detail: `line ${item.line}`, depth: item.level, go: go(item.line) })));
        return;
      }
      case "filter": {
        const found = await this.ask<FilterResult>(tool, { text: doc.text, query: this.query.value, ...matching });
        this.say(countText(found.rows.length, found.total, "matching line"), found.rows.map((row) => ({ label: row.text || " ", detail: `line ${row.line}`, go: go(row.line) })));
        return;
      }
      case "search": {
        const found = await this.ask<{ hits: SearchHit[]; total: number }>(tool, { documents: this.host.documents(), query: this.query.value, ...matching });
        this.say(countText(found.hits.length, found.total, "matching line"),
          found.hits.map((hit) => ({ label: hit.text || " ", detail: `${hit.name}:${hit.line}`, go: go(hit.line, hit.id) })));
        return;
      }
      case "extract": {
        const found = await this.ask<string[]>(tool, { text: doc.text, kind: this.choice.value as ExtractionKind, pattern: this.query.value });
        if (found.length === 0) {
          this.say("Nothing found.");
          return;
        }
        this.host.openText(`${found.join(doc.lineBreak)}${doc.lineBreak}`);
        this.say(`${countText(found.length, found.length, "item")} They are in a new document.`);
        return;
      }
      case "list": {
        const { from, to, text } = doc.selection.text ? doc.selection : { from: 0, to: -1, text: doc.text };
        const result = await this.ask<string>(tool, { text, operation: this.choice.value as ListOperation, lineBreak: doc.lineBreak });
        this.host.replace(from, to, result);
        this.say(doc.selection.text ? "The selected lines were changed." : "The document\u2019s lines were changed.");
        return;
      }
      case "csv": {
        this.host.openText(await this.ask<string>(tool, { text: doc.text }));
        this.say("The JSON is in a new document.");
        return;
      }
      case "validate": {
        const verdict = await this.ask<JsonVerdict>(tool, { text: doc.text });
        if (verdict.valid) this.say("Valid JSON.");
        else this.say(`Not valid JSON: line ${verdict.line}, column ${verdict.column}.`, [{ label: verdict.message, detail: `line ${verdict.line}`, go: go(verdict.line) }]);
        return;
      }
      case "explore": {
        const tree = await this.ask<JsonTree>(tool, { text: doc.text });
        this.say(countText(tree.rows.length, tree.total, "value"), tree.rows.map((row) => ({ label: row.path, detail: `${row.kind}  ${row.preview}`, depth: row.depth })));
        return;
      }
    }
  }
}
