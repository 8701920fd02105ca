// How a document indents: tabs or a number of spaces, read from its own lines.

export interface Indentation {
  readonly tabs: boolean;
  // Spaces per level; with tabs, the width a tab is shown at.
  readonly width: number;
}

export const defaultIndentation: Indentation = { tabs: false, width: 4 };
export const indentWidths = [2, 3, 4, 8] as const;

// Enough lines to judge by; reading all of a large file would cost time for nothing.
const sampledLines = 2000;

// Counts the change in leading spaces from one indented line to the next: the most common step
// is the width. Lines inside block comments (" * ") and blank lines are not counted.
export function detectIndentation(text: string, fallback: Indentation = defaultIndentation): Indentation {
  let tabLines = 0;
  let spaceLines = 0;
  const steps = new Map<number, number>();
  let previous = 0;
  let start = 0;
  for (let n = 0; n < sampledLines && start < text.length; n += 1) {
    let end = text.indexOf("\n", start);
    if (end < 0) end = text.length;
    const line = text.slice(start, Math.min(end, start + 256));
    start = end + 1;
    if (line.trim() === "") continue;
    if (line.startsWith("\t")) {
      tabLines += 1;
      continue;
    }
    const spaces = line.length - line.trimStart().length;
    if (/^ +\*/.test(line)) continue;
    if (spaces > 0 && line[spaces] !== "\t") spaceLines += 1;
    const step = Math.abs(spaces - previous);
    if (step > 1 && step <= 8) steps.set(step, (steps.get(step) ?? 0) + 1);
    previous = spaces;
  }
  if (tabLines === 0 && spaceLines === 0) return fallback;
  if (tabLines > spaceLines) return { tabs: true, width: fallback.width };
  let width = fallback.width;
  let best = 0;
  for (const [step, count] of steps) {
    if (count > best || (count === best && step < width)) {
      best = count;
      width = step;
    }
  }
  return { tabs: false, width };
}

export function indentationLabel(indentation: Indentation): string {
  return indentation.tabs ? `Tab Size: ${indentation.width}` : `Spaces: ${indentation.width}`;
}

// What the editor inserts for one level.
export function indentUnitText(indentation: Indentation): string {
  return indentation.tabs ? "\t" : " ".repeat(indentation.width);
}
