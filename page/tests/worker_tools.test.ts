import assert from "node:assert/strict";
import { test } from "node:test";
import { csvToJson, parseCsv, unclosedQuoteText } from "../src/workers/tools/csv";
import { extract, invalidPatternText } from "../src/workers/tools/extraction";
import { filterLines } from "../src/workers/tools/filter_view";
import { exploreJson, notJsonText } from "../src/workers/tools/json_explorer";
import { validateJson } from "../src/workers/tools/json_validation";
import { transformList } from "../src/workers/tools/list_tools";
import { searchOpenFiles } from "../src/workers/tools/open_file_search";
import { outline } from "../src/workers/tools/outline";

test("extraction: each find once, in order of appearance", () => {
  const text = "Mail ann@example.org, then bob.smith+x@mail.example.co.uk and ann@example.org again.\n" +
    "See https://example.org/a?b=1, (http://x.test/p) and 3.5 or -12 or 1e3.";
  assert.deepEqual(extract({ text, kind: "emails" }), ["ann@example.org", "bob.smith+x@mail.example.co.uk"]);
  assert.deepEqual(extract({ text, kind: "urls" }), ["https://example.org/a?b=1", "http://x.test/p"]);
  assert.deepEqual(extract({ text, kind: "numbers" }), ["1", "3.5", "-12", "1e3"]);
  assert.deepEqual(extract({ text, kind: "pattern", pattern: "\\b[A-Z]\\w+" }), ["Mail", "See"]);
  assert.throws(() => extract({ text, kind: "pattern", pattern: "(" }), { message: invalidPatternText });
  assert.deepEqual(extract({ text: "aaa", kind: "pattern", pattern: "x*" }), [], "empty matches are no finds");
});

test("list operations keep a final line break and the document's own break", () => {
  const rows: [string, Parameters<typeof transformList>[0]["operation"], string][] = [
    ["b\na10\na9\n", "sortAscending", "a9\na10\nb\n"],
    ["b\na\nc", "sortDescending", "c\nb\na"],
    ["x 10\ny 2\nnone\nz -1\n", "sortNumeric", "z -1\ny 2\nx 10\nnone\n"],
    ["a\nb\na\n\nb\n", "unique", "a\nb\n\n"],
    ["a\n  \n\nb", "removeBlank", "a\nb"],
    ["1\n2\n3\n", "reverse", "3\n2\n1\n"],
    ["a  \nb\t\n", "trim", "a\nb\n"],
  ];
  for (const [text, operation, expected] of rows) assert.equal(transformList({ text, operation, lineBreak: "\n" }), expected, operation);
  assert.equal(transformList({ text: "b\r\na\r\n", operation: "sortAscending", lineBreak: "\r\n" }), "a\r\nb\r\n");
});

test("CSV: quotes, doubled quotes, breaks inside quotes, guessed delimiter, header keys", () => {
  assert.deepEqual(parseCsv('a,"b ""q""",c\r\n"multi\nline",2,\n'), [["a", 'b "q"', "c"], ["multi\nline", "2", ""]]);
  assert.deepEqual(parseCsv("x;y\n1;2"), [["x", "y"], ["1", "2"]]);
  assert.deepEqual(parseCsv("x\ty\n1\t2"), [["x", "y"], ["1", "2"]]);
  assert.throws(() => parseCsv('a,"open'), { message: unclosedQuoteText });
  assert.deepEqual(JSON.parse(csvToJson("name,,name\nAnn,1,2,extra\nBob\n\n")), [
    { name: "Ann", column2: "1", column3: "2", column4: "extra" },
    { name: "Bob" },
  ]);
});

test("JSON validation: valid documents, and the first fault's place", () => {
  for (const text of ['{"a": [1, -2.5e3, true, null, "\\u00e9\\n"]}', " 3 ", '""', "[]"]) assert.deepEqual(validateJson(text), { valid: true }, text);
  const faults: [string, number, number, RegExp][] = [
    ['{"a": 1,}', 1, 9, /quoted key/],
    ['{\n  "a": tru\n}', 2, 8, /a value/],
    ["[1 2]", 1, 4, /“,” or “]”/],
    ['"abc', 1, 5, /closing quote/],
    ['"\\x"', 1, 3, /escape/],
    ["01", 1, 2, /end of the text/],
    ["", 1, 1, /a value but found the end/],
  ];
  for (const [text, line, column, message] of faults) {
    const verdict = validateJson(text);
    assert.equal(verdict.valid, false, text);
    if (verdict.valid) continue;
    assert.deepEqual([verdict.line, verdict.column], [line, column], text);
    assert.match(verdict.message, message, text);
  }
  assert.equal(validateJson("[".repeat(200000)).valid, false, "too deep is a verdict, not a crash");
});

test("outline by language family", () => {
  const cases: [string, string, [number, number, string][]][] = [
    ["markdown", "# Top\ntext\n## Sub ##\n```\n# not a heading\n```\n### Deep", [[1, 0, "Top"], [3, 1, "Sub"], [7, 2, "Deep"]]],
    ["python", "class A:\n    def run(self):\n        pass\nasync def main():", [[1, 0, "class A"], [2, 1, "def run"], [4, 0, "def main"]]],
    ["typescript", "export class Panel {\n}\nexport async function go() {}\nconst add = (a, b) => a + b;", [[1, 0, "class Panel"], [3, 0, "function go"], [4, 0, "function add"]]],
    ["cpp", "namespace gwpp {\nint run(int argc) {\n  if (x) {\n}\n", [[1, 0, "namespace gwpp"], [2, 0, "run()"]]],
    ["go", "func (s *S) Serve() {\ntype S struct {", [[1, 0, "func Serve"], [2, 0, "type S"]]],
    ["plain", "# nothing here", []],
  ];
  for (const [language, text, items] of cases)
    assert.deepEqual(outline(text, language).map((item) => [item.line, item.level, item.text]), items, language);
});

test("filter view and open-file search: text or pattern, case, inversion, counts", () => {
  const text = "Alpha\nbeta\nALPHABET\ngamma";
  assert.deepEqual(filterLines({ text, query: "alpha" }).rows.map((r) => r.line), [1, 3]);
  assert.deepEqual(filterLines({ text, query: "alpha", caseSensitive: true }).rows, []);
  assert.deepEqual(filterLines({ text, query: "^[ab]", pattern: true }).rows.map((r) => r.text), ["Alpha", "beta", "ALPHABET"]);
  assert.deepEqual(filterLines({ text, query: "a", invert: true }).rows, []);
  assert.deepEqual(filterLines({ text, query: "mm", invert: true }).total, 3);
  const many = filterLines({ text: "x\n".repeat(6000), query: "x" });
  assert.deepEqual([many.rows.length, many.total], [5000, 6000]);
  const found = searchOpenFiles({ documents: [{ id: "1", name: "a.txt", text: "one\ntwo" }, { id: "2", name: "b.txt", text: "two\nthree" }], query: "two" });
  assert.deepEqual(found.hits.map((h) => [h.id, h.name, h.line]), [["1", "a.txt", 2], ["2", "b.txt", 1]]);
  assert.throws(() => searchOpenFiles({ documents: [], query: "" }));
});

test("JSON explorer: rows in document order with paths, kinds and previews", () => {
  const tree = exploreJson('{"a": [1, {"b c": null}], "ok": true, "s": "x"}');
  assert.deepEqual(tree.rows.map((r) => [r.path, r.depth, r.kind, r.preview]), [
    ["$", 0, "object", "3 keys"],
    ["$.a", 1, "array", "2 items"],
    ["$.a[0]", 2, "number", "1"],
    ["$.a[1]", 2, "object", "1 key"],
    ['$.a[1]["b c"]', 3, "null", "null"],
    ["$.ok", 1, "boolean", "true"],
    ["$.s", 1, "string", '"x"'],
  ]);
  assert.throws(() => exploreJson("{"), { message: notJsonText });
  const deep = exploreJson(`${"[".repeat(5000)}${"]".repeat(5000)}`);
  assert.equal(deep.total, 5000);
});
