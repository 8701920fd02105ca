// A search through every open document: the matching lines with their document and number.

import { lineMatcher } from "./filter_view";
import { linesOf, maxResultRows } from "./text_lines";

export interface SearchDocument {
  id: string;
  name: string;
  text: string;
}

export interface SearchRequest {
  documents: SearchDocument[];
  query: string;
  pattern?: boolean;
  caseSensitive?: boolean;
}

export interface SearchHit {
  id: string;
  name: string;
  line: number;
  text: string;
}

export const emptyQueryText = "Type something to search for.";

export function searchOpenFiles(request: SearchRequest): { hits: SearchHit[]; total: number } {
  if (request.query === "") throw new Error(emptyQueryText);
  const matches = lineMatcher(request.query, request.pattern, request.caseSensitive);
  const hits: SearchHit[] = [];
  let total = 0;
  for (const doc of request.documents)
    linesOf(doc.text).forEach((text, index) => {
      if (!matches(text)) return;
      total++;
      if (hits.length < maxResultRows) hits.push({ id: doc.id, name: doc.name, line: index + 1, text: text.length > 300 ? `${text.slice(0, 299)}\u2026` : text });
    });
  return { hits, total };
}
