// The line break a document is edited with. The editor splits lines only at this string, so a
// file with mixed line breaks keeps its stray ones as characters and saves back unchanged.

export type LineBreak = "\n" | "\r\n" | "\r";

export function lineBreakOf(text: string): LineBreak {
  let crlf = 0;
  let lf = 0;
  let cr = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        crlf += 1;
        i += 1;
      } else cr += 1;
    } else if (c === 10) lf += 1;
  }
  if (crlf > 0 && lf === 0 && cr === 0) return "\r\n";
  if (cr > 0 && lf === 0 && crlf === 0) return "\r";
  return "\n";
}

export function lineBreakLabel(lineBreak: LineBreak): string {
  return lineBreak === "\r\n" ? "CRLF" : lineBreak === "\r" ? "CR" : "LF";
}

// The longest line the editor shows: a longer one would stop the page while it is laid out.
export const longestLineShown = 1_000_000;

// Length of the longest line, in characters, counting any line break as an end.
export function longestLine(text: string): number {
  let longest = 0;
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c === 10 || c === 13) {
      if (i - start > longest) longest = i - start;
      start = i + 1;
    }
  }
  return Math.max(longest, text.length - start);
}
