// Whether a text is a locked file: only its armor lines are looked at.

export const lockedBeginLine = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
export const lockedEndLine = "-----END GLYPHWICK++ VAVODU+4 LOCKED FILE-----";

export function isLockedText(text: string): boolean {
  const trimmed = text.trim();
  return trimmed.startsWith(lockedBeginLine) && trimmed.endsWith(lockedEndLine);
}
