// The outline of a document: its headings, or its classes and functions, found line by line by
// the document's language family.

import { linesOf, maxResultRows } from "./text_lines";

export interface OutlineItem {
  line: number;
  // 0 for the outermost entries.
  level: number;
  text: string;
}

interface Rule {
  pattern: RegExp;
  // The indentation (or the heading's marks) gives the level.
  level: (match: RegExpExecArray) => number;
  label: (match: RegExpExecArray) => string;
}

const indentLevel = (match: RegExpExecArray) => Math.floor((match[1] ?? "").replace(/\t/g, "    ").length / 2);

const families: Record<string, Rule[]> = {
  markdown: [{ pattern: /^(#{1,6})\s+(.+?)\s*#*\s*$/, level: (m) => (m[1] ?? "#").length - 1, label: (m) => m[2] ?? "" }],
  python: [{ pattern: /^(\s*)(?:async\s+)?(class|def)\s+([A-Za-z_]\w*)/, level: (m) => Math.floor((m[1] ?? "").length / 4), label: (m) => `${m[2]} ${m[3]}` }],
  script: [
    { pattern: /^(\s*)(?:export\s+)?(?:default\s+)?(?:abstract\s+)?(class|interface|enum)\s+([A-Za-z_$][\w$]*)/, level: indentLevel, label: (m) => `${m[2]} ${m[3]}` },
    { pattern: /^(\s*)(?:export\s+)?(?:default\s+)?(?:async\s+)?function\s*\*?\s*([A-Za-z_$][\w$]*)/, level: indentLevel, label: (m) => `function ${m[2]}` },
    { pattern: /^(\s*)(?:export\s+)?(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*(?:async\s*)?(?:\([^)]*\)|[A-Za-z_$][\w$]*)\s*=>/, level: indentLevel, label: (m) => `function ${m[2]}` },
  ],
  c: [
    { pattern: /^(\s*)(?:template\s*<[^>]*>\s*)?(class|struct|namespace|enum)\s+([A-Za-z_]\w*)\s*[^;]*$/, level: indentLevel, label: (m) => `${m[2]} ${m[3]}` },
    { pattern: /^(\s*)(?:[\w:<>,*&~]+\s+)+\**([A-Za-z_~][\w:~]*)\s*\([^;]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?\{?\s*$/, level: indentLevel, label: (m) => `${m[2]}()` },
  ],
  go: [{ pattern: /^()func\s+(?:\([^)]*\)\s*)?([A-Za-z_]\w*)|^()type\s+([A-Za-z_]\w*)\s+(?:struct|interface)/, level: () => 0, label: (m) => (m[2] ? `func ${m[2]}` : `type ${m[4]}`) }],
  rust: [{ pattern: /^(\s*)(?:pub(?:\([^)]*\))?\s+)?(fn|struct|enum|trait|impl|mod)\b\s*(?:<[^>]*>\s*)?([A-Za-z_][\w:<>, ]*)/, level: indentLevel, label: (m) => `${m[2]} ${(m[3] ?? "").trim()}` }],
};

const familyOfLanguage: Record<string, string> = {
  markdown: "markdown",
  python: "python",
  javascript: "script",
  typescript: "script",
  cpp: "c",
  c: "c",
  java: "c",
  go: "go",
  rust: "rust",
};

// Control words that look like calls to the C rule.
const notFunctions = new Set(["if", "for", "while", "switch", "return", "sizeof", "catch", "else"]);

export function outline(text: string, language: string): OutlineItem[] {
  const rules = families[familyOfLanguage[language] ?? ""] ?? [];
  const items: OutlineItem[] = [];
  const lines = linesOf(text);
  let fenced = false;
  for (let i = 0; i < lines.length && items.length < maxResultRows; i++) {
    const line = lines[i] as string;
    if (language === "markdown" && /^\s*(```|~~~)/.test(line)) fenced = !fenced;
    if (fenced) continue;
    for (const rule of rules) {
      const match = rule.pattern.exec(line);
      if (!match) continue;
      const label = rule.label(match).trim();
      if (notFunctions.has(label.replace(/\(\)$/, ""))) break;
      items.push({ line: i + 1, level: rule.level(match), text: label });
      break;
    }
  }
  return items;
}
