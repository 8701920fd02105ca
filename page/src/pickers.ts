// The choices the status line's pickers offer, as menu entries.

import { encodings } from "./encodings";
import { type Indentation, indentWidths } from "./indentation";
import { languages } from "./languages";
import { type LineBreak, lineBreakLabel } from "./line_breaks";
import type { MenuEntry } from "./ui/popup_menu";

export function languageEntries(current: string, choose: (id: string) => void): MenuEntry[] {
  return languages.map((row) => ({ label: row.name, checked: row.id === current, run: () => choose(row.id) }));
}

export function indentationEntries(
  current: Indentation,
  choose: (indentation: Indentation) => void,
  detect: () => void,
): MenuEntry[] {
  return [
    { label: "Indent Using Spaces", checked: !current.tabs, run: () => choose({ ...current, tabs: false }) },
    { label: "Indent Using Tabs", checked: current.tabs, run: () => choose({ ...current, tabs: true }) },
    "separator",
    ...indentWidths.map((width) => ({
      label: current.tabs ? `Tab Size ${width}` : `${width} Spaces`,
      checked: current.width === width,
      run: () => choose({ ...current, width }),
    })),
    "separator",
    { label: "Detect from Content", run: detect },
  ];
}

const lineBreaks: readonly { value: LineBreak; detail: string }[] = [
  { value: "\n", detail: "Linux, macOS" },
  { value: "\r\n", detail: "Windows" },
  { value: "\r", detail: "classic Mac OS" },
];

export function lineBreakEntries(current: LineBreak, choose: (lineBreak: LineBreak) => void): MenuEntry[] {
  return lineBreaks.map((row) => ({
    label: lineBreakLabel(row.value),
    detail: row.detail,
    checked: row.value === current,
    run: () => choose(row.value),
  }));
}

// current: null lists the encodings without a mark (opening in one).
export function encodingEntries(current: string | null, choose: (wireName: string) => void): MenuEntry[] {
  return encodings.map((row) => ({
    label: row.displayName,
    ...(current === null ? {} : { checked: row.wireName === current }),
    run: () => choose(row.wireName),
  }));
}
