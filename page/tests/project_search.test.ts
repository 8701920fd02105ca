import assert from "node:assert/strict";
import { test } from "node:test";
import { linkedNotes, linkTargets } from "../src/project_search/linked_notes";
import { previewFiles, replaceRequest } from "../src/project_search/replace_changes";
import { rareLiteral, requiredLiterals } from "../src/project_search/required_literal";
import { makeMatcher, matchesIn, parseIncludeFilter, runQuery, type SearchOptions } from "../src/project_search/search_query";
import { summaryText } from "../src/project_search/search_panel";

const plain: SearchOptions = { matchCase: false, wholeWord: false, regex: false };

function pattern(query: string, options: Partial<SearchOptions> = {}): RegExp {
  const matcher = makeMatcher(query, { ...plain, ...options });
  if (!matcher.ok) throw new Error(matcher.message);
  return matcher.pattern;
}

function hitsOf(text: string, query: string, options: Partial<SearchOptions> = {}): string[] {
  const result = runQuery([{ name: "a", path: "/a", text }], pattern(query, options));
  return result.files.flatMap((file) => file.hits.map((hit) => text.slice(hit.from, hit.to)));
}

test("the query's options", () => {
  const cases: [string, string, string, Partial<SearchOptions>, string[]][] = [
    ["any case by default", "Foo foo FOO", "foo", {}, ["Foo", "foo", "FOO"]],
    ["match case", "Foo foo FOO", "foo", { matchCase: true }, ["foo"]],
    ["literal text is not a pattern", "a.c abc", "a.c", {}, ["a.c"]],
    ["literal text with a dash", "a-b a_b", "a-b", {}, ["a-b"]],
    ["whole word", "cat concat cat_x cat.", "cat", { wholeWord: true }, ["cat", "cat"]],
    ["whole word, non-ASCII letters", "été étés", "été", { wholeWord: true }, ["été"]],
    ["regular expression", "a1 b22 c", "[a-z]\\d+", { regex: true }, ["a1", "b22"]],
    ["an empty match moves on", "abc", "x*", { regex: true }, []],
    ["anchors per line", "one\ntwo\none", "^one$", { regex: true }, ["one", "one"]],
  ];
  for (const [name, text, query, options, expected] of cases) assert.deepEqual(hitsOf(text, query, options), expected, name);
  const bad = makeMatcher("(", { ...plain, regex: true });
  assert.equal(bad.ok, false);
  assert.notEqual(bad.ok ? "" : bad.message, "");
});

test("hits carry their line and column, grouped by file, and the listing is bounded", () => {
  const texts = [
    { name: "a.txt", path: "/p/a.txt", text: "no\r\nfind me find\r\n" },
    { name: "b.txt", path: "/p/b.txt", text: "nothing" },
    { name: "c.txt", path: "/p/c.txt", text: "find" },
  ];
  const result = runQuery(texts, pattern("find"));
  assert.deepEqual(
    result.files.map((file) => [file.path, file.hits.map((hit) => [hit.line, hit.column, hit.lineText, hit.at])]),
    [
      ["/p/a.txt", [[2, 0, "find me find", 0], [2, 8, "find me find", 8]]],
      ["/p/c.txt", [[1, 0, "find", 0]]],
    ],
  );
  assert.deepEqual([result.total, result.fileCount, result.listed], [3, 2, 3]);
  const bounded = runQuery(texts, pattern("find"), 2);
  assert.deepEqual([bounded.total, bounded.fileCount, bounded.listed, bounded.files.length], [3, 2, 2, 1]);
  // A long line is shown around its hit.
  const long = runQuery([{ name: "l", path: "/l", text: `${"x".repeat(1000)}needle${"y".repeat(1000)}` }], pattern("needle"));
  const hit = long.files[0]?.hits[0];
  assert.ok(hit && hit.lineText.length <= 401 && hit.lineText.slice(hit.at, hit.at + 6) === "needle");
  assert.equal(summaryText(3, 2, 1), "3 results in 2 files, 1 not searched");
  assert.equal(summaryText(1, 1, 0), "1 result in 1 file, 0 not searched");
});

test("the include field becomes the native side's search filter", () => {
  const cases: [string, ReturnType<typeof parseIncludeFilter>][] = [
    ["", null],
    ["   ", null],
    ["*.md", { filename: "", extensions: ["md"] }],
    ["read, *.md .TXT", { filename: "read", extensions: ["md", "TXT"] }],
    ["notes*", { filename: "notes", extensions: [] }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseIncludeFilter(text), expected, text);
});

test("the change builder: chosen changes, $ groups, files with unsaved edits left out", () => {
  const texts = [
    { name: "a.txt", path: "/p/a.txt", text: "x=1; y=2; z=3" },
    { name: "b.txt", path: "/p/b.txt", text: "y=9" },
    { name: "c.txt", path: "/p/c.txt", text: "none" },
  ];
  const re = pattern("(\\w)=(\\d)", { regex: true });
  const open = (path: string) => (path === "/p/b.txt" ? { modified: true, encoding: "utf8" } : path === "/p/a.txt" ? { modified: false, encoding: "windows-1252" } : null);
  const files = previewFiles(texts, re, "$2<-$1 $$ $&", true, open);
  assert.deepEqual(
    files.map((file) => [file.path, file.changes.map((change) => change.after), file.blocked]),
    [
      ["/p/a.txt", ["1<-x $ x=1", "2<-y $ y=2", "3<-z $ z=3"], null],
      ["/p/b.txt", ["9<-y $ y=9"], "Save b.txt first."],
    ],
  );
  const first = files[0];
  assert.ok(first);
  first.chosen[1] = false;
  const filter = { filename: "", extensions: ["txt"] };
  assert.deepEqual(replaceRequest(files, filter), {
    action: "projectReplace",
    changes: [{ path: "/p/a.txt", original: "x=1; y=2; z=3", text: "1<-x $ x=1; y=2; 3<-z $ z=3", encoding: "windows-1252" }],
    searchFilter: filter,
  });
  first.chosen.fill(false);
  assert.equal(replaceRequest(files, null), null);
  // Outside regex mode the replacement is taken as it is.
  const literal = previewFiles(texts.slice(1), pattern("y=9"), "$1", false, () => null);
  assert.deepEqual(replaceRequest(literal, null), { action: "projectReplace", changes: [{ path: "/p/b.txt", original: "y=9", text: "$1" }] });
});

test("linked notes: those that link here, then those linked from here", () => {
  assert.deepEqual(linkTargets("[[One]] and [[two|label]] [[three#part]] [[ ]]"), ["One", "two", "three"]);
  const active = { name: "Plan.md", path: "/n/Plan.md", text: "see [[ideas]]" };
  const notes = [
    { name: "log.md", path: "/n/log.md", text: "from [[plan]]" },
    { name: "ideas.md", path: "/n/ideas.md", text: "" },
    { name: "other.md", path: "/n/other.md", text: "[[elsewhere]]" },
    { name: "Plan.md", path: "/n/Plan.md", text: "[[Plan]]" },
  ];
  assert.deepEqual(linkedNotes(active, notes), [
    { name: "log.md", path: "/n/log.md", direction: "from" },
    { name: "ideas.md", path: "/n/ideas.md", direction: "to" },
  ]);
});

test("a pattern with a literal runs only on the lines that hold it, with the same hits", () => {
  const filler = "lorem ipsum dolor sit amet\n".repeat(3000);
  const lines = [
    "queue alpha fn_12(x) and queue beta fn_7(x)\r\n",
    "needle at the start, the end needle\r\n",
    "x\n",
    "needle after x; a needle\n",
    "thread\n",
    "fooneedle barneedle needles\n",
    "a-b(c) a-b(c)\n",
    "4242 and 4242\n",
    "NEEDLE Needle\n",
    "\u{1F600}needle\n",
  ];
  const texts = [
    filler + lines.join("") + filler + "last needle",
    lines.slice().reverse().join("") + filler,
    "needle",
    "",
  ].map((text, i) => ({ name: `t${i}`, path: `/t${i}`, text }));
  const spans = (found: ReturnType<typeof runQuery>) => found.files.map((file) => file.hits.map((hit) => [hit.from, hit.to]));
  // What a plain scan of each whole text finds.
  const expected = (re: RegExp) =>
    texts
      .map((doc) => [...doc.text.matchAll(new RegExp(re.source, re.flags))].filter((m) => m[0] !== "").map((m) => [m.index, m.index + m[0].length]))
      .filter((hits) => hits.length > 0);
  const cases: [string, Partial<SearchOptions>, boolean][] = [
    // query, options, whether it looks for a literal first
    ["queue \\w+ fn_\\d+\\(x\\)", { regex: true, matchCase: true }, true],
    ["^needle", { regex: true, matchCase: true }, true],
    ["needle$", { regex: true, matchCase: true }, true],
    ["(?<!x)needle", { regex: true, matchCase: true }, true],
    ["(?<![a-z])needle(?!s)", { regex: true, matchCase: true }, true],
    ["(?:foo|bar)needle", { regex: true, matchCase: true }, true],
    ["(\\w)\\1?needle", { regex: true, matchCase: true }, false],
    ["needle", { wholeWord: true, matchCase: true }, true],
    ["a-b(c)", { matchCase: true }, true],
    ["4242", {}, true],
    ["\u{1F600}needle", { matchCase: true }, true],
    // Patterns that may match a line break, or have no literal every match holds.
    ["needle\\s+thread", { regex: true, matchCase: true }, false],
    ["x[^a]needle", { regex: true, matchCase: true }, false],
    ["x\\nneedle", { regex: true, matchCase: true }, false],
    ["needle|thread", { regex: true, matchCase: true }, false],
    ["needle", {}, false],
  ];
  for (const [query, options, looksFirst] of cases) {
    const re = pattern(query, options);
    assert.equal(rareLiteral(re, texts.map((doc) => doc.text)) !== null, looksFirst, query);
    const found = runQuery(texts, re);
    assert.deepEqual(spans(found), expected(re), query);
    assert.ok(found.total > 0, query);
  }
  // A match's groups are those of its own line.
  const groups = [...matchesIn(texts[0]?.text ?? "", pattern("fn_(\\d+)\\((\\w)\\)", { regex: true, matchCase: true }))];
  assert.deepEqual(
    groups.map((m) => [m[1], m[2], texts[0]?.text.slice(m.index, m.index + m[0].length)]),
    [["12", "x", "fn_12(x)"], ["7", "x", "fn_7(x)"]],
  );
});

test("the literals every match holds, read cautiously", () => {
  const cases: [string, string, string[] | null][] = [
    ["abc\\(d\\)e", "gmu", ["abc(d)e"]],
    ["ab+cd", "gmu", ["a", "b", "cd"]],
    ["ab*cd", "gmu", ["a", "cd"]],
    ["x(?:abc){2,}(def)?y", "gmu", ["x", "abc", "y"]],
    ["(?=abc)def", "gmu", ["def"]],
    ["(?<name>abc)\\d{3}", "gmu", ["abc"]],
    ["Ab-12", "gmui", ["-12"]],
    ["[\\p{L}\\p{N}_]abc", "gmu", ["abc"]],
    ["abc.def", "gmu", ["abc", "def"]],
    ["abc.def", "gmsu", null],
    ["abc", "gm", null],
    ["abc\\sdef", "gmu", null],
    ["abc[^d]", "gmu", null],
    ["abc[\\t-z]", "gmu", null],
    ["abc\\x0a", "gmu", null],
    ["abc\\p{Cc}", "gmu", null],
    ["(?<=\\n)abc", "gmu", null],
    ["abc|def", "gmu", []],
  ];
  for (const [source, flags, expected] of cases) assert.deepEqual(requiredLiterals(new RegExp(source, flags)), expected, `/${source}/${flags}`);
});
