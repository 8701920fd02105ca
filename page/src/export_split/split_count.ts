// The part count a split will make, counted by the writer's rule: a line ends with LF, CR or
// CR LF, and the text after the last terminator is a last line.

export const maxParts = 10_000;
export const tooManyPartsText = "Increase the lines per file to export at most 10,000 parts.";

export function lineCount(text: string): number {
  let lines = 0;
  let last = 0;
  for (let at = 0; at < text.length; at += 1) {
    const code = text.charCodeAt(at);
    if (code === 10 || code === 13) {
      if (code === 13 && text.charCodeAt(at + 1) === 10) at += 1;
      lines += 1;
      last = at + 1;
    }
  }
  return lines + (last < text.length ? 1 : 0);
}

// null for lines per file that are not a whole number of at least 1.
export function partCount(lines: number, linesPerFile: number): number | null {
  if (!Number.isInteger(linesPerFile) || linesPerFile < 1) return null;
  return Math.ceil(lines / linesPerFile);
}

export function exportedText(pages: number, fileName: string): string {
  return `Exported ${pages} ${pages === 1 ? "page" : "pages"} to ${fileName}`;
}

export function splitDoneText(count: number, folderName: string): string {
  return `Wrote ${count} ${count === 1 ? "file" : "files"} to \u201C${folderName}\u201D.`;
}

export function lockedOutputText(name: string): string {
  return `\u201C${name}\u201D is locked on disk. The exported copy is not locked.`;
}

export function baseName(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  return trimmed.slice(trimmed.lastIndexOf("/") + 1) || trimmed;
}
