// Checks the built page in Resources: a strict local-only policy and nothing that leaks its sources.
// Run by CTest with GWPP_RESOURCES_DIR set to the bundle's Resources folder.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";

const resources = process.env.GWPP_RESOURCES_DIR;
const read = (name) => readFile(join(resources, name), "utf8");

function policyOf(html) {
  const match = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html);
  assert.ok(match, "index.html declares a Content-Security-Policy");
  return new Map(
    match[1]
      .split(";")
      .map((part) => part.trim().split(/\s+/))
      .filter((words) => words[0])
      .map(([name, ...sources]) => [name, sources]),
  );
}

test("index.html allows only its own files: no eval, no inline code, nothing remote", async () => {
  const html = await read("index.html");
  const policy = policyOf(html);
  assert.deepEqual(policy.get("default-src"), ["'none'"]);
  assert.deepEqual(policy.get("script-src"), ["'self'"]);
  assert.deepEqual(policy.get("style-src"), ["'self'"]);
  assert.deepEqual(policy.get("connect-src"), ["'none'"]);
  // Workers start from Blob URLs of scripts the native side hands over; nothing else may.
  assert.deepEqual(policy.get("worker-src"), ["blob:"]);
  for (const [name, sources] of policy) {
    for (const source of sources) {
      if (name === "worker-src") continue;
      assert.doesNotMatch(source, /unsafe|https?:|\*|^blob:$/, `${name} ${source}`);
    }
  }
  assert.doesNotMatch(html, /unsafe-eval/);
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, "no inline script");
  assert.doesNotMatch(html, /\sstyle=|<style/, "no inline style");
  assert.doesNotMatch(html, /https?:\/\//, "nothing remote");
});

test("the scripts and styles carry no source maps and no key material", async () => {
  const workers = [
    "extraction-worker.js",
    "list-worker.js",
    "csv-worker.js",
    "json-validation-worker.js",
    "editor-outline-worker.js",
    "filter-view-worker.js",
    "json-explorer-worker.js",
    "open-file-search-worker.js",
    "typescript-worker.js",
  ];
  for (const name of ["editor.js", "editor.css", ...workers]) {
    const text = await read(name);
    assert.doesNotMatch(text, /^[ \t]*(?:\/\/|\/\*)[#@]\s*sourceMappingURL\s*=/m, name);
    assert.doesNotMatch(text, /PRIVATE KEY/, name);
  }
  await assert.rejects(read("editor.js.map"));
});

test("the TypeScript worker runs under the page's policy, which allows no eval", async () => {
  const text = await read("typescript-worker.js");
  assert.match(text, /createLanguageService/);
  assert.doesNotMatch(text, /\beval\(|new Function\(/);
});
