// Whether a text is a locked file: only its armor lines are looked at.

export const lockedBeginLine = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
export const lockedEndLine = "-----END GLYPHWICK++ VAVODU+4 LOCKED FILE-----";

export function isLockedText(text: string): boolean {
  const trimmed = text.trim();
  return trimmed.startsWith(lockedBeginLine) && trimmed.endsWith(lockedEndLine);
}

// What tells of a long text whether it is locked: its first and last `length` characters
// joined, when both hold more than blank space (the trimmed text then begins and ends inside
// them); null when only the whole text can tell. `slice` reads from..to of the text.
export function lockedTextEnds(size: number, slice: (from: number, to: number) => string, length: number): string | null {
  if (size <= 2 * length) return slice(0, size);
  const head = slice(0, length);
  const tail = slice(size - length, size);
  return head.trim() === "" || tail.trim() === "" ? null : head + tail;
}
