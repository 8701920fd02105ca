// The line break a document is edited with. The editor splits lines only at this string, so a
// file with mixed line breaks keeps its stray ones as characters and saves back unchanged.

export type LineBreak = "\n" | "\r\n" | "\r";

// Searches rather than a loop over every character: a long document is read at copy speed.
export function lineBreakOf(text: string): LineBreak {
  if (text.indexOf("\r") < 0) return "\n";
  let lf = 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) {
    if (text.charCodeAt(at - 1) !== 13) return "\n";
    lf += 1;
  }
  if (lf === 0) return "\r";
  let cr = 0;
  for (let at = text.indexOf("\r"); at >= 0; at = text.indexOf("\r", at + 1)) cr += 1;
  return cr === lf ? "\r\n" : "\n";
}

export function lineBreakLabel(lineBreak: LineBreak): string {
  return lineBreak === "\r\n" ? "CRLF" : lineBreak === "\r" ? "CR" : "LF";
}

// The longest line the editor shows: a longer one would stop the page while it is laid out.
export const longestLineShown = 1_000_000;

// Length of the longest line, in characters, counting any line break as an end.
export function longestLine(text: string): number {
  let longest = 0;
  let nextCr = text.indexOf("\r");
  for (let start = 0; ; ) {
    let end = text.indexOf("\n", start);
    if (end < 0) end = text.length;
    if (nextCr >= 0 && nextCr < start) nextCr = text.indexOf("\r", start);
    // Only a line longer than any so far can hold a longer one between carriage returns.
    if (end - start > longest) {
      let from = start;
      while (nextCr >= 0 && nextCr < end) {
        longest = Math.max(longest, nextCr - from);
        from = nextCr + 1;
        nextCr = text.indexOf("\r", from);
      }
      longest = Math.max(longest, end - from);
    }
    if (end === text.length) return longest;
    start = end + 1;
  }
}
