// The pages of one CSV view: what csv_page answers, kept by page number for one filter and sort.

export interface CsvRow {
  rowIndex: number;
  cells: string[];
}

export interface CsvPage {
  structured: boolean;
  delimiter: string;
  headers: string[];
  totalRows: number;
  filteredRows: number;
  page: number;
  pageSize: number;
  columnCount: number;
  rows: CsvRow[];
}

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.map((item) => (typeof item === "string" ? item : String(item ?? ""))) : [];
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export function readCsvPage(reply: Record<string, unknown>): CsvPage {
  const rows = Array.isArray(reply["rows"]) ? reply["rows"] : [];
  return {
    structured: reply["structured"] === true,
    delimiter: typeof reply["delimiter"] === "string" ? reply["delimiter"] : ",",
    headers: strings(reply["headers"]),
    totalRows: count(reply["total_rows"]),
    filteredRows: count(reply["filtered_rows"]),
    page: count(reply["page"]),
    pageSize: count(reply["page_size"]),
    columnCount: count(reply["column_count"]),
    rows: rows.map((row) => {
      const fields = (typeof row === "object" && row !== null ? row : {}) as Record<string, unknown>;
      return { rowIndex: count(fields["row_index"]), cells: strings(fields["cells"]) };
    }),
  };
}

// Click order of a column header: ascending, descending, unsorted.
export function nextSort(current: { column: number | null; direction: number }, column: number): { column: number | null; direction: number } {
  if (current.column !== column) return { column, direction: 1 };
  if (current.direction === 1) return { column, direction: -1 };
  return { column: null, direction: 0 };
}

// The pages that hold rows first..last (inclusive), for a page size.
export function pagesFor(first: number, last: number, pageSize: number): number[] {
  if (pageSize <= 0 || last < first) return [];
  const pages: number[] = [];
  for (let page = Math.floor(first / pageSize); page <= Math.floor(last / pageSize); page += 1) pages.push(page);
  return pages;
}

export function isCsvName(name: string): boolean {
  return /\.(csv|tsv)$/i.test(name);
}
