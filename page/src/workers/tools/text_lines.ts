// Lines of a text as the tools see them: split on any line break, numbered from 1.

export function linesOf(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}

// At most this many result rows: a panel list beyond it helps nobody and costs the page.
export const maxResultRows = 5000;

export interface LineRow {
  line: number;
  text: string;
}
