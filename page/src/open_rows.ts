// The rows that "open" and "pendingFiles" answer: one per file, in order.

import { encodingFromReply } from "./encodings";
import { imageNotEditableText, openFailedText } from "./messages";
import type { OpenedFile } from "./tab_model";
import { readPartsRef, type TextPartsRef } from "./text_transfer";

// A long text comes as parts the page takes before it shows the file; a file named with a line
// from outside ("NAME:LINE") shows that line.
export type OpenOutcome =
  | { kind: "file"; file: OpenedFile; parts: TextPartsRef | null; line: number | null }
  | { kind: "folder"; path: string }
  | { kind: "refused"; message: string };

function stringField(row: Record<string, unknown>, key: string): string | null {
  const value = row[key];
  return typeof value === "string" ? value : null;
}

function lastComponent(path: string): string {
  const parts = path.split("/").filter((part) => part !== "");
  return parts[parts.length - 1] ?? path;
}

export function readOpenRow(row: unknown): OpenOutcome {
  if (typeof row !== "object" || row === null || Array.isArray(row)) {
    return { kind: "refused", message: openFailedText("", "The file could not be opened.") };
  }
  const fields = row as Record<string, unknown>;
  const path = stringField(fields, "path");
  const name = stringField(fields, "name") ?? (path ? lastComponent(path) : "");
  const error = stringField(fields, "error");
  if (error !== null) return { kind: "refused", message: openFailedText(name, error) };
  // A folder handed to the window from outside opens as its project.
  if (fields["directory"] === true && path !== null) return { kind: "folder", path };
  if (stringField(fields, "imageDataUrl") !== null) return { kind: "refused", message: imageNotEditableText(name) };
  const line = typeof fields["line"] === "number" && Number.isInteger(fields["line"]) && fields["line"] >= 1 ? fields["line"] : null;
  // A table too long to edit as text comes without it: the grid pages it from the file.
  if (fields["gridOnly"] === true && path !== null) {
    const revision = stringField(fields, "revision");
    return { kind: "file", file: { name, path, text: "", encoding: "utf8", revision, digest: null, gridOnly: true }, parts: null, line };
  }
  const text = stringField(fields, "text");
  const parts = text === null ? readPartsRef(fields["textParts"]) : null;
  if (path === null || (text === null && parts === null)) {
    return { kind: "refused", message: openFailedText(name, "The file could not be opened.") };
  }
  const file: OpenedFile = {
    name,
    path,
    text: text ?? "",
    encoding: encodingFromReply(fields["encoding"]),
    revision: stringField(fields, "revision"),
    digest: stringField(fields, "digest"),
  };
  const cards = fields["imageCards"];
  if (Array.isArray(cards) && cards.length > 0) file.imageCards = cards;
  return { kind: "file", file, parts, line };
}

// A reply that is not a list opens nothing; the native side always answers a list.
export function readOpenReply(reply: unknown): OpenOutcome[] {
  return Array.isArray(reply) ? reply.map(readOpenRow) : [];
}
