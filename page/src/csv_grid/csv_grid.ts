// A CSV or TSV document as a grid: pages fetched from the engine as the user scrolls, a filter,
// sorting by a header, cells edited in place, smart arrange, and back to the text.

import type { Bridge } from "../bridge";
import { runEngine, textField } from "../engine/engine";
import { el } from "../ui/dom";
import type { MessageKind } from "../ui/message_bar";
import { type CsvPage, type CsvRow, nextSort, pagesFor, readCsvPage } from "./csv_pages";

export interface CsvSource {
  id: string;
  name: string;
  // The file, when the tab holds exactly what it holds; else the tab's text is paged.
  path: string | null;
  text: string;
}

export interface CsvGridHost {
  showText(id: string): void;
  openText(text: string): void;
  fileEdited(id: string): void;
  message(kind: MessageKind, text: string): void;
}

export const editNeedsFileText = "Save the file before editing its cells.";
const rowHeight = 26;
const pageSize = 250;
const overscan = 10;

export class CsvGrid {
  readonly element: HTMLElement;
  private readonly filter: HTMLInputElement;
  private readonly status: HTMLElement;
  private readonly header: HTMLElement;
  private readonly body: HTMLElement;
  private readonly spacer: HTMLElement;
  private readonly rowsLayer: HTMLElement;
  private source: CsvSource | null = null;
  private first: CsvPage | null = null;
  private pages = new Map<number, CsvRow[]>();
  private loading = new Set<number>();
  private generation = 0;
  private sort: { column: number | null; direction: number } = { column: null, direction: 0 };
  private filterTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly bridge: Bridge,
    private readonly host: CsvGridHost,
  ) {
    this.filter = el("input", "csv-filter");
    this.filter.type = "search";
    this.filter.placeholder = "Filter rows";
    this.filter.addEventListener("input", () => {
      if (this.filterTimer) clearTimeout(this.filterTimer);
      this.filterTimer = setTimeout(() => void this.reload(), 250);
    });
    const arrange = el("button", "strip-button", ["Smart Arrange"]);
    arrange.type = "button";
    arrange.addEventListener("click", () => void this.smartArrange());
    const textView = el("button", "strip-button csv-show-text", ["Show Text"]);
    textView.type = "button";
    textView.addEventListener("click", () => this.source && this.host.showText(this.source.id));
    this.status = el("span", "csv-status");
    this.header = el("div", "csv-header");
    this.spacer = el("div", "csv-spacer");
    this.rowsLayer = el("div", "csv-rows");
    this.body = el("div", "csv-body", [this.spacer, this.rowsLayer]);
    // Focusable, so that keys scroll the rows instead of reaching the hidden text.
    this.body.tabIndex = -1;
    this.body.addEventListener("scroll", () => this.render());
    this.element = el("section", "csv-grid", [
      el("div", "csv-toolbar", [this.filter, arrange, textView, this.status]),
      el("div", "csv-table", [this.header, this.body]),
    ]);
    this.element.hidden = true;
  }

  get shownId(): string | null {
    return this.element.hidden ? null : (this.source?.id ?? null);
  }

  async show(source: CsvSource): Promise<void> {
    const same = this.source?.id === source.id && this.source.path === source.path && this.source.text === source.text;
    this.source = source;
    this.element.hidden = false;
    if (!same) {
      this.filter.value = "";
      this.sort = { column: null, direction: 0 };
      this.body.scrollTop = 0;
      await this.reload();
    }
  }

  hide(): void {
    this.element.hidden = true;
  }

  // Takes the keyboard unless something of the grid has it already.
  focus(): void {
    if (!this.hasFocus) this.body.focus({ preventScroll: true });
  }

  get hasFocus(): boolean {
    return this.element.contains(document.activeElement);
  }

  private request(page: number): Record<string, unknown> {
    const source = this.source as CsvSource;
    const request: Record<string, unknown> = {
      filename: source.name,
      page,
      page_size: pageSize,
      filter: this.filter.value,
      sort_dir: this.sort.direction,
    };
    if (this.sort.column !== null) request["sort_col"] = this.sort.column;
    if (source.path !== null) request["path"] = source.path;
    else request["text"] = source.text;
    return request;
  }

  private async reload(): Promise<void> {
    if (!this.source) return;
    const generation = (this.generation += 1);
    this.pages = new Map();
    this.loading = new Set();
    try {
      const page = readCsvPage(await runEngine(this.bridge, "csv_page", this.request(0)));
      if (generation !== this.generation) return;
      this.first = page;
      this.pages.set(0, page.rows);
      this.renderHeader();
      this.render();
    } catch (reason) {
      if (generation === this.generation) this.host.message("error", reason instanceof Error ? reason.message : String(reason));
    }
  }

  private async fetch(page: number): Promise<void> {
    if (this.pages.has(page) || this.loading.has(page)) return;
    const generation = this.generation;
    this.loading.add(page);
    try {
      const reply = readCsvPage(await runEngine(this.bridge, "csv_page", this.request(page)));
      if (generation !== this.generation) return;
      this.pages.set(page, reply.rows);
      this.render();
    } catch (reason) {
      if (generation === this.generation) this.host.message("error", reason instanceof Error ? reason.message : String(reason));
    } finally {
      this.loading.delete(page);
    }
  }

  private columns(): number {
    return Math.max(1, this.first?.columnCount ?? 1);
  }

  private renderHeader(): void {
    const page = this.first;
    if (!page) return;
    const cells: HTMLElement[] = [el("div", "csv-cell csv-row-number", ["#"])];
    for (let column = 0; column < this.columns(); column += 1) {
      const name = page.headers[column] ?? `Column ${column + 1}`;
      const mark = this.sort.column === column ? (this.sort.direction === 1 ? " \u25B2" : " \u25BC") : "";
      const cell = el("div", "csv-cell csv-head", [name + mark]);
      cell.title = "Sort by this column";
      cell.addEventListener("click", () => {
        this.sort = nextSort(this.sort, column);
        void this.reload();
      });
      cells.push(cell);
    }
    this.header.replaceChildren(...cells);
    const shown = page.filteredRows;
    this.status.textContent =
      page.structured || shown > 0
        ? `${shown.toLocaleString()} of ${page.totalRows.toLocaleString()} rows`
        : "Not a table: no delimiter was found.";
    this.spacer.style.height = `${shown * rowHeight}px`;
  }

  private render(): void {
    const page = this.first;
    if (!page || this.element.hidden) return;
    const top = this.body.scrollTop;
    const firstRow = Math.max(0, Math.floor(top / rowHeight) - overscan);
    const lastRow = Math.min(page.filteredRows - 1, Math.ceil((top + this.body.clientHeight) / rowHeight) + overscan);
    const rows: HTMLElement[] = [];
    for (const number of pagesFor(firstRow, lastRow, page.pageSize || pageSize)) {
      const cached = this.pages.get(number);
      if (!cached) {
        void this.fetch(number);
        continue;
      }
      cached.forEach((row, offset) => {
        const index = number * (page.pageSize || pageSize) + offset;
        if (index < firstRow || index > lastRow) return;
        rows.push(this.rowElement(row, index));
      });
    }
    this.rowsLayer.replaceChildren(...rows);
  }

  private rowElement(row: CsvRow, index: number): HTMLElement {
    const cells: HTMLElement[] = [el("div", "csv-cell csv-row-number", [String(row.rowIndex + 1)])];
    for (let column = 0; column < this.columns(); column += 1) {
      const cell = el("div", "csv-cell", [row.cells[column] ?? ""]);
      cell.addEventListener("dblclick", () => this.editCell(cell, row, column));
      cells.push(cell);
    }
    const line = el("div", "csv-row", cells);
    line.style.top = `${index * rowHeight}px`;
    return line;
  }

  private editCell(cell: HTMLElement, row: CsvRow, column: number): void {
    const source = this.source;
    if (!source || !this.first) return;
    if (source.path === null) {
      this.host.message("warning", editNeedsFileText);
      return;
    }
    const input = el("input", "csv-cell-input");
    input.value = row.cells[column] ?? "";
    cell.replaceChildren(input);
    input.focus();
    input.select();
    let done = false;
    const finish = async (commit: boolean) => {
      if (done) return;
      done = true;
      if (!commit || input.value === (row.cells[column] ?? "")) {
        cell.replaceChildren(row.cells[column] ?? "");
        return;
      }
      try {
        await runEngine(this.bridge, "csv_edit_cell", {
          path: source.path,
          delimiter: this.first?.delimiter ?? ",",
          row_index: row.rowIndex,
          col_index: column,
          value: input.value,
        });
        this.host.fileEdited(source.id);
        await this.reload();
      } catch (reason) {
        cell.replaceChildren(row.cells[column] ?? "");
        this.host.message("error", reason instanceof Error ? reason.message : String(reason));
      }
    };
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter") void finish(true);
      if (event.key === "Escape") {
        event.stopPropagation();
        void finish(false);
      }
    });
    input.addEventListener("blur", () => void finish(true));
  }

  private async smartArrange(): Promise<void> {
    const source = this.source;
    if (!source) return;
    try {
      const reply = await runEngine(this.bridge, "csv_smart_arrange", {
        filename: source.name,
        write_in_place: false,
        ...(source.path !== null ? { path: source.path } : { text: source.text }),
      });
      this.host.openText(textField(reply, "text"));
    } catch (reason) {
      this.host.message("error", reason instanceof Error ? reason.message : String(reason));
    }
  }
}
