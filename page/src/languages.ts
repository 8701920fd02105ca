// The languages the editor highlights and indents, chosen by file name and first line.

import { cpp } from "@codemirror/lang-cpp";
import { css } from "@codemirror/lang-css";
import { go } from "@codemirror/lang-go";
import { html } from "@codemirror/lang-html";
import { java } from "@codemirror/lang-java";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import { markdown } from "@codemirror/lang-markdown";
import { php } from "@codemirror/lang-php";
import { python } from "@codemirror/lang-python";
import { rust } from "@codemirror/lang-rust";
import { sql } from "@codemirror/lang-sql";
import { xml } from "@codemirror/lang-xml";
import { yaml } from "@codemirror/lang-yaml";
import { StreamLanguage } from "@codemirror/language";
import { shell } from "@codemirror/legacy-modes/mode/shell";
import type { Extension } from "@codemirror/state";

export interface LanguageRow {
  readonly id: string;
  readonly name: string;
  // File name endings, lower case, without the dot.
  readonly extensions: readonly string[];
  // Whole file names, for files known by name alone.
  readonly fileNames?: readonly string[];
  // Interpreters a "#!" first line names, without version digits.
  readonly interpreters?: readonly string[];
  // A first line that starts with this names the language.
  readonly firstLine?: RegExp;
  readonly support: () => Extension;
}

export const plainTextId = "plain";

export const languages: readonly LanguageRow[] = [
  { id: plainTextId, name: "Plain Text", extensions: ["txt", "text", "log"], support: () => [] },
  { id: "c", name: "C", extensions: ["c", "h"], support: cpp },
  {
    id: "cpp",
    name: "C++",
    extensions: ["cc", "cpp", "cxx", "c++", "hh", "hpp", "hxx", "h++", "ipp", "inl", "tpp"],
    support: cpp,
  },
  { id: "css", name: "CSS", extensions: ["css"], support: css },
  { id: "go", name: "Go", extensions: ["go"], support: go },
  {
    id: "html",
    name: "HTML",
    extensions: ["html", "htm", "xhtml"],
    firstLine: /^\s*<!doctype html/i,
    support: html,
  },
  { id: "java", name: "Java", extensions: ["java"], support: java },
  {
    id: "javascript",
    name: "JavaScript",
    extensions: ["js", "mjs", "cjs", "jsx"],
    interpreters: ["node", "nodejs", "deno", "bun"],
    support: () => javascript({ jsx: true }),
  },
  {
    id: "json",
    name: "JSON",
    extensions: ["json", "jsonc", "json5", "geojson", "webmanifest"],
    fileNames: [".babelrc", ".eslintrc", ".prettierrc"],
    support: json,
  },
  { id: "markdown", name: "Markdown", extensions: ["md", "markdown", "mkd", "mdown"], support: markdown },
  { id: "php", name: "PHP", extensions: ["php", "phtml"], interpreters: ["php"], firstLine: /^<\?php/, support: php },
  {
    id: "python",
    name: "Python",
    extensions: ["py", "pyw", "pyi"],
    fileNames: ["SConstruct", "SConscript"],
    interpreters: ["python", "pypy"],
    support: python,
  },
  { id: "rust", name: "Rust", extensions: ["rs"], support: rust },
  {
    id: "shell",
    name: "Shell",
    extensions: ["sh", "bash", "zsh", "ksh"],
    fileNames: [".bashrc", ".bash_profile", ".bash_aliases", ".profile", ".zshrc", ".zprofile", ".zshenv"],
    interpreters: ["sh", "bash", "zsh", "ksh", "dash", "ash"],
    support: () => StreamLanguage.define(shell),
  },
  { id: "sql", name: "SQL", extensions: ["sql"], support: sql },
  {
    id: "typescript",
    name: "TypeScript",
    extensions: ["ts", "mts", "cts", "tsx"],
    interpreters: ["ts-node", "tsx"],
    support: () => javascript({ typescript: true, jsx: true }),
  },
  {
    id: "xml",
    name: "XML",
    extensions: ["xml", "xsd", "xsl", "xslt", "svg", "plist", "rss", "atom"],
    firstLine: /^<\?xml/,
    support: xml,
  },
  { id: "yaml", name: "YAML", extensions: ["yaml", "yml"], support: yaml },
];

export function languageById(id: string): LanguageRow {
  return languages.find((row) => row.id === id) ?? (languages[0] as LanguageRow);
}

function baseName(path: string): string {
  const at = path.lastIndexOf("/");
  return at < 0 ? path : path.slice(at + 1);
}

// "#!/usr/bin/env -S python3 -u" names python; "#!/bin/bash" names bash.
export function shebangInterpreter(firstLine: string): string | null {
  if (!firstLine.startsWith("#!")) return null;
  const words = firstLine.slice(2).trim().split(/\s+/);
  let program = baseName(words[0] ?? "");
  if (program === "env") program = words.slice(1).find((word) => !word.startsWith("-") && !word.includes("=")) ?? "";
  const name = baseName(program).replace(/[\d.]+$/, "");
  return name === "" ? null : name;
}

// The file name decides first; a file without a known ending is judged by its first line.
export function chooseLanguage(name: string, firstLine: string): string {
  const file = baseName(name);
  const lower = file.toLowerCase();
  const byName = languages.find((row) => row.fileNames?.includes(file));
  if (byName) return byName.id;
  const dot = lower.lastIndexOf(".");
  if (dot > 0) {
    const ending = lower.slice(dot + 1);
    const byEnding = languages.find((row) => row.extensions.includes(ending));
    if (byEnding) return byEnding.id;
  }
  const interpreter = shebangInterpreter(firstLine);
  if (interpreter !== null) {
    const byInterpreter = languages.find((row) => row.interpreters?.includes(interpreter));
    if (byInterpreter) return byInterpreter.id;
  }
  const byLine = languages.find((row) => row.firstLine?.test(firstLine));
  return byLine ? byLine.id : plainTextId;
}

// The first line of a text without splitting all of it.
export function firstLineOf(text: string): string {
  const head = text.slice(0, 512);
  const end = head.search(/\r|\n/);
  return end < 0 ? head : head.slice(0, end);
}
