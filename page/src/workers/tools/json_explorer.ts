// A JSON document as a tree flattened into rows: each value's path, depth, kind and a short
// preview, objects and arrays before their members.

import { maxResultRows } from "./text_lines";

export interface JsonRow {
  path: string;
  depth: number;
  kind: "object" | "array" | "string" | "number" | "boolean" | "null";
  preview: string;
}

export interface JsonTree {
  rows: JsonRow[];
  // Every value of the document, also beyond the rows listed.
  total: number;
}

export const notJsonText = "The document is not valid JSON.";

const identifier = /^[A-Za-z_$][\w$]*$/;

function childPath(path: string, key: string | number): string {
  if (typeof key === "number") return `${path}[${key}]`;
  return identifier.test(key) ? `${path}.${key}` : `${path}[${JSON.stringify(key)}]`;
}

function preview(value: unknown): string {
  if (Array.isArray(value)) return `${value.length} item${value.length === 1 ? "" : "s"}`;
  if (value !== null && typeof value === "object") {
    const count = Object.keys(value).length;
    return `${count} key${count === 1 ? "" : "s"}`;
  }
  const text = JSON.stringify(value);
  return text.length > 120 ? `${text.slice(0, 119)}\u2026` : text;
}

function kindOf(value: unknown): JsonRow["kind"] {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value as JsonRow["kind"];
}

export function exploreJson(text: string): JsonTree {
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch {
    throw new Error(notJsonText);
  }
  const rows: JsonRow[] = [];
  let total = 0;
  // Depth first without recursion, so deep documents do not exhaust the stack.
  const stack: { path: string; depth: number; value: unknown }[] = [{ path: "$", depth: 0, value: root }];
  while (stack.length > 0) {
    const { path, depth, value } = stack.pop() as { path: string; depth: number; value: unknown };
    total++;
    if (rows.length < maxResultRows) rows.push({ path, depth, kind: kindOf(value), preview: preview(value) });
    const children: { path: string; depth: number; value: unknown }[] = [];
    if (Array.isArray(value)) value.forEach((item, index) => children.push({ path: childPath(path, index), depth: depth + 1, value: item }));
    else if (value !== null && typeof value === "object")
      for (const [key, item] of Object.entries(value)) children.push({ path: childPath(path, key), depth: depth + 1, value: item });
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i] as (typeof children)[number]);
  }
  return { rows, total };
}
