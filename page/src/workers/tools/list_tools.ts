// Whole-line operations on a list: sorting, removing duplicates or blank lines, reversing.

import { linesOf } from "./text_lines";

export const listOperations = [
  { id: "sortAscending", label: "Sort A to Z" },
  { id: "sortDescending", label: "Sort Z to A" },
  { id: "sortNumeric", label: "Sort by number" },
  { id: "unique", label: "Remove duplicate lines" },
  { id: "removeBlank", label: "Remove blank lines" },
  { id: "reverse", label: "Reverse line order" },
  { id: "trim", label: "Trim spaces at line ends" },
] as const;
export type ListOperation = (typeof listOperations)[number]["id"];

export interface ListRequest {
  text: string;
  operation: ListOperation;
  lineBreak: string;
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

function leadingNumber(line: string): number {
  const found = /[-+]?\d+(?:\.\d+)?/.exec(line);
  return found ? Number(found[0]) : Number.POSITIVE_INFINITY;
}

export function transformList({ text, operation, lineBreak }: ListRequest): string {
  // A final line break stays a final line break, outside the sorting.
  const lines = linesOf(text);
  const trailing = lines.length > 1 && lines[lines.length - 1] === "";
  if (trailing) lines.pop();
  let out: string[];
  switch (operation) {
    case "sortAscending":
      out = [...lines].sort(collator.compare);
      break;
    case "sortDescending":
      out = [...lines].sort((a, b) => collator.compare(b, a));
      break;
    case "sortNumeric":
      out = lines
        .map((line, index) => ({ line, index, value: leadingNumber(line) }))
        .sort((a, b) => a.value - b.value || a.index - b.index)
        .map((row) => row.line);
      break;
    case "unique":
      out = [...new Set(lines)];
      break;
    case "removeBlank":
      out = lines.filter((line) => line.trim() !== "");
      break;
    case "reverse":
      out = [...lines].reverse();
      break;
    case "trim":
      out = lines.map((line) => line.replace(/[ \t]+$/, ""));
      break;
  }
  return out.join(lineBreak) + (trailing ? lineBreak : "");
}
