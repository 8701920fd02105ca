import assert from "node:assert/strict";
import { test } from "node:test";
import { webAddressAt } from "../src/markdown/link_click";
import { isMarkdownName, isWebLink, renderMarkdown } from "../src/markdown/markdown_render";

test("raw HTML in a document stays text", () => {
  const html = renderMarkdown('<script>alert(1)</script>\n\n<img src=x onerror="alert(1)">\n\n*ok*');
  assert.doesNotMatch(html, /<script|<img src=x/);
  assert.match(html, /&lt;script&gt;/);
  assert.match(html, /<em>ok<\/em>/);
});

test("images carry their reference, never a source the page would load", () => {
  const html = renderMarkdown("![a *cat*](my%20cat.png?v=2 \"Title\") ![web](https://example.test/x.png)");
  assert.doesNotMatch(html, /\ssrc=/);
  assert.match(html, /data-reference="my%20cat.png\?v=2"/);
  assert.match(html, /alt="a cat"/);
  assert.match(html, /data-reference="https:\/\/example.test\/x.png"/);
});

test("links: web links are kept, script links are not made", () => {
  const html = renderMarkdown("[web](https://example.test/) [bad](javascript:alert(1)) https://bare.test/a");
  assert.match(html, /href="https:\/\/example.test\/"/);
  assert.match(html, /href="https:\/\/bare.test\/a"/);
  assert.doesNotMatch(html, /href="javascript:/);
  assert.ok(isWebLink("HTTPS://example.test"));
  assert.ok(!isWebLink("mailto:a@b.test"));
});

test("Markdown tabs are known by their extension", () => {
  for (const name of ["README.md", "notes.MARKDOWN", "a.mkd"]) assert.ok(isMarkdownName(name), name);
  for (const name of ["md", "notes.txt", "Untitled 1"]) assert.ok(!isMarkdownName(name), name);
});

test("Ctrl+click finds the web address under the pointer", () => {
  const line = "see https://example.test/a?b=1&c=(2), or http://x.test.";
  assert.equal(webAddressAt(line, 10), "https://example.test/a?b=1&c=(2");
  assert.equal(webAddressAt(line, line.length - 3), "http://x.test");
  assert.equal(webAddressAt(line, 1), null);
});
