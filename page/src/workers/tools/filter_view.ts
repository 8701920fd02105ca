// The lines of a text that contain a query (or match a pattern, or do not), with their numbers.

import { type LineRow, linesOf, maxResultRows } from "./text_lines";

export interface FilterRequest {
  text: string;
  query: string;
  pattern?: boolean;
  caseSensitive?: boolean;
  invert?: boolean;
}

export interface FilterResult {
  rows: LineRow[];
  // Every matching line, also beyond the rows listed.
  total: number;
}

export const invalidFilterPatternText = "The filter is not a valid regular expression.";

export function lineMatcher(query: string, pattern = false, caseSensitive = false): (line: string) => boolean {
  if (pattern) {
    let expression: RegExp;
    try {
      expression = new RegExp(query, caseSensitive ? "u" : "iu");
    } catch {
      throw new Error(invalidFilterPatternText);
    }
    return (line) => expression.test(line);
  }
  if (caseSensitive) return (line) => line.includes(query);
  const lower = query.toLowerCase();
  return (line) => line.toLowerCase().includes(lower);
}

export function filterLines(request: FilterRequest): FilterResult {
  const matches = lineMatcher(request.query, request.pattern, request.caseSensitive);
  const rows: LineRow[] = [];
  let total = 0;
  linesOf(request.text).forEach((text, index) => {
    if (matches(text) === Boolean(request.invert)) return;
    total++;
    if (rows.length < maxResultRows) rows.push({ line: index + 1, text });
  });
  return { rows, total };
}
