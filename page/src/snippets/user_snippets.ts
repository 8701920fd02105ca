// The user's snippets as the native side keeps them, and which of them apply where.

import type { Bridge } from "../bridge";

export interface UserSnippet {
  id: string;
  name: string;
  trigger: string;
  language: string; // empty: any language
  body: string;
}

export const snippetsChangedEvent = "user-snippets-changed";

function isSnippet(value: unknown): value is UserSnippet {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return ["id", "name", "trigger", "language", "body"].every((key) => typeof entry[key] === "string");
}

// Entries stored by something else (keys missing) are left out of the page's list.
export function readSnippetList(reply: unknown): UserSnippet[] {
  return Array.isArray(reply) ? reply.filter(isSnippet) : [];
}

export class SnippetStore {
  constructor(private readonly bridge: Bridge) {}

  async load(): Promise<UserSnippet[]> {
    return readSnippetList(await this.bridge({ action: "userSnippets" }));
  }

  async save(snippet: UserSnippet): Promise<UserSnippet[]> {
    return readSnippetList(await this.bridge({ action: "saveUserSnippet", snippet: { ...snippet } }));
  }

  async remove(id: string): Promise<UserSnippet[]> {
    return readSnippetList(await this.bridge({ action: "deleteUserSnippet", id }));
  }
}

// The languages the page tells apart, by file extension.
const languageByExtension: Record<string, string> = {
  c: "c", h: "c", cc: "cpp", cpp: "cpp", cxx: "cpp", hpp: "cpp", cs: "csharp", css: "css", go: "go",
  html: "html", htm: "html", java: "java", js: "javascript", mjs: "javascript", cjs: "javascript",
  json: "json", kt: "kotlin", lua: "lua", md: "markdown", markdown: "markdown", m: "objective-c",
  php: "php", pl: "perl", py: "python", rb: "ruby", rs: "rust", sh: "shell", bash: "shell", zsh: "shell",
  sql: "sql", swift: "swift", toml: "toml", ts: "typescript", tsx: "typescript", jsx: "javascript",
  txt: "plain-text", xml: "xml", yaml: "yaml", yml: "yaml",
};

export function languageOfName(name: string): string {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return "";
  return languageByExtension[name.slice(dot + 1).toLowerCase()] ?? "";
}

// Snippets of the document's language and those for any language.
export function snippetsFor(list: UserSnippet[], language: string): UserSnippet[] {
  return list.filter((snippet) => snippet.language === "" || snippet.language === language);
}

const triggerChars = /[A-Za-z0-9_-]+$/;

// The trigger word that ends where the cursor is, if any.
export function wordBefore(lineText: string): string {
  return triggerChars.exec(lineText)?.[0] ?? "";
}

// The snippet whose trigger is exactly the word (case as typed first, then regardless of case).
export function snippetForWord(list: UserSnippet[], word: string): UserSnippet | null {
  if (word === "") return null;
  return list.find((s) => s.trigger === word) ?? list.find((s) => s.trigger.toLowerCase() === word.toLowerCase()) ?? null;
}
