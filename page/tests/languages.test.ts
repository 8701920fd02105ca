import assert from "node:assert/strict";
import { test } from "node:test";
import { chooseLanguage, firstLineOf, languages, shebangInterpreter } from "../src/languages";

test("the file name chooses the language, then the first line, else plain text", () => {
  const rows: [string, string, string, string][] = [
    ["C source", "main.c", "", "c"],
    ["C header", "/src/io.h", "", "c"],
    ["C++", "widget.cpp", "", "cpp"],
    ["C++ header", "widget.hpp", "", "cpp"],
    ["Python", "tool.py", "", "python"],
    ["ending in capitals", "README.MD", "", "markdown"],
    ["JavaScript module", "a.mjs", "", "javascript"],
    ["TypeScript", "page/src/main.ts", "", "typescript"],
    ["TSX", "view.tsx", "", "typescript"],
    ["JSON", "package.json", "", "json"],
    ["HTML", "index.html", "", "html"],
    ["CSS", "editor.css", "", "css"],
    ["Rust", "lib.rs", "", "rust"],
    ["Go", "main.go", "", "go"],
    ["Java", "App.java", "", "java"],
    ["PHP", "index.php", "", "php"],
    ["SQL", "schema.sql", "", "sql"],
    ["XML", "pom.xml", "", "xml"],
    ["YAML", "ci.yml", "", "yaml"],
    ["shell", "build.sh", "", "shell"],
    ["shell by name", "/home/u/.bashrc", "", "shell"],
    ["env shebang with version", "tool", "#!/usr/bin/env python3", "python"],
    ["env -S shebang", "tool", "#!/usr/bin/env -S python3.12 -u", "python"],
    ["direct shebang", "run", "#!/bin/bash -e", "shell"],
    ["node shebang", "cli", "#!/usr/bin/env node", "javascript"],
    ["the ending wins over the first line", "notes.txt", "#!/bin/sh", "plain"],
    ["XML declaration", "data", '<?xml version="1.0"?>', "xml"],
    ["doctype", "page", "<!DOCTYPE html>", "html"],
    ["unknown ending", "data.csv", "a,b,c", "plain"],
    ["no ending, no hint", "Makefile.local", "", "plain"],
    ["a dot file is not an ending", ".gitignore", "", "plain"],
    ["unknown interpreter", "x", "#!/usr/bin/awk -f", "plain"],
  ];
  for (const [name, file, first, expected] of rows) assert.equal(chooseLanguage(file, first), expected, name);
});

test("every language has a unique id and builds its editor support", () => {
  assert.equal(new Set(languages.map((row) => row.id)).size, languages.length);
  for (const row of languages) assert.doesNotThrow(() => row.support(), row.name);
  for (const required of ["C", "C++", "Python", "JavaScript", "TypeScript", "JSON", "HTML", "CSS", "Markdown", "Rust", "Go", "Java", "PHP", "SQL", "XML", "YAML", "Shell"]) {
    assert.ok(languages.some((row) => row.name === required), required);
  }
});

test("the shebang's program and the first line are read without the rest", () => {
  assert.equal(shebangInterpreter("#!/usr/bin/env"), null);
  assert.equal(shebangInterpreter("# comment"), null);
  assert.equal(shebangInterpreter("#!/usr/bin/env FOO=1 bash"), "bash");
  assert.equal(firstLineOf("one\r\ntwo"), "one");
  assert.equal(firstLineOf("x".repeat(10_000)).length, 512);
});
