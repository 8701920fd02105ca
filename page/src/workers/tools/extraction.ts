// Pulls the e-mail addresses, web links, numbers or matches of a pattern out of a text, each
// once, in the order they first appear.

export const extractionKinds = [
  { id: "emails", label: "E-mail addresses" },
  { id: "urls", label: "Web links" },
  { id: "numbers", label: "Numbers" },
  { id: "pattern", label: "Matches of a pattern" },
] as const;
export type ExtractionKind = (typeof extractionKinds)[number]["id"];

export interface ExtractionRequest {
  text: string;
  kind: ExtractionKind;
  pattern?: string;
}

const patterns: Record<Exclude<ExtractionKind, "pattern">, RegExp> = {
  emails: /[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}/g,
  urls: /\bhttps?:\/\/[^\s<>"'`]+[^\s<>"'`.,;:!?)\]}]/g,
  numbers: /[-+]?(?:\d+(?:[.,]\d+)*(?:\.\d+)?)(?:[eE][-+]?\d+)?/g,
};

export const invalidPatternText = "The pattern is not a valid regular expression.";
export const emptyPatternText = "Type a pattern to extract.";

export function extract(request: ExtractionRequest): string[] {
  let expression: RegExp;
  if (request.kind === "pattern") {
    if (!request.pattern) throw new Error(emptyPatternText);
    try {
      expression = new RegExp(request.pattern, "gu");
    } catch {
      throw new Error(invalidPatternText);
    }
  } else expression = new RegExp(patterns[request.kind]);
  const seen = new Set<string>();
  for (const match of request.text.matchAll(expression)) {
    if (match[0] === "") continue;
    seen.add(match[0]);
  }
  return [...seen];
}
