// What a replacement changes, file by file, and the request that writes the chosen changes.

import type { BridgeMessage } from "../bridge";
import { applyChanges, type IncludeFilter, type PlannedChange, plannedChanges, type SearchText } from "./search_query";

export interface OpenDocumentState {
  modified: boolean;
  encoding: string;
}

export interface PreviewFile {
  name: string;
  path: string;
  original: string;
  changes: PlannedChange[];
  chosen: boolean[];
  // Why the file is left out, or null.
  blocked: string | null;
  encoding: string | null;
}

export function saveFirstText(name: string): string {
  return `Save ${name} first.`;
}

export function replacedText(count: number): string {
  return count === 1 ? "Replaced in 1 file." : `Replaced in ${count} files.`;
}

// Every file with a match; a file open with unsaved edits is left out, since writing it would
// lose them or be lost.
export function previewFiles(
  texts: readonly SearchText[],
  pattern: RegExp,
  replacement: string,
  regex: boolean,
  openDocument: (path: string) => OpenDocumentState | null,
): PreviewFile[] {
  const files: PreviewFile[] = [];
  for (const doc of texts) {
    const changes = plannedChanges(doc.text, pattern, replacement, regex);
    if (changes.length === 0) continue;
    const open = openDocument(doc.path);
    const blocked = open?.modified ? saveFirstText(doc.name) : null;
    files.push({
      name: doc.name,
      path: doc.path,
      original: doc.text,
      changes,
      chosen: changes.map(() => blocked === null),
      blocked,
      encoding: open?.encoding ?? null,
    });
  }
  return files;
}

// The "projectReplace" request for the chosen changes, or null when none is chosen.
export function replaceRequest(files: readonly PreviewFile[], filter: IncludeFilter | null): BridgeMessage | null {
  const changes = files
    .filter((file) => file.blocked === null && file.chosen.some(Boolean))
    .map((file) => {
      const change: Record<string, string> = {
        path: file.path,
        original: file.original,
        text: applyChanges(file.original, file.changes, (index) => file.chosen[index] === true),
      };
      if (file.encoding !== null) change["encoding"] = file.encoding;
      return change;
    });
  if (changes.length === 0) return null;
  const request: BridgeMessage = { action: "projectReplace", changes };
  if (filter) request["searchFilter"] = filter;
  return request;
}
