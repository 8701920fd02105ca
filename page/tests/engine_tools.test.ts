import assert from "node:assert/strict";
import { test } from "node:test";
import type { Bridge, BridgeMessage } from "../src/bridge";
import { isCsvName, nextSort, pagesFor, readCsvPage } from "../src/csv_grid/csv_pages";
import { engineMissingText, runEngine } from "../src/engine/engine";
import { lineToolRequest, lineToolResult, lineTools } from "../src/line_tools/line_tools";
import { batchOutcome, filesToChange } from "../src/locked/folder_lock";
import { isLockedText, lockedBeginLine, lockedEndLine } from "../src/locked/locked_text";
import { findingsBySeverity } from "../src/tools_panel/audit_panel";
import { hashRequest } from "../src/tools_panel/hash_panel";

const locked = `${lockedBeginLine}\nAAAA\n${lockedEndLine}\n`;

test("locked text is told by its armor lines after trimming", () => {
  const cases: [string, boolean][] = [
    [locked, true],
    [`\n\n  ${locked}  \n`, true],
    [`${lockedBeginLine}\nAAAA`, false],
    [`x${locked}`, false],
    ["plain", false],
  ];
  for (const [text, expected] of cases) assert.equal(isLockedText(text), expected, JSON.stringify(text));
});

test("the engine's sentences and a missing engine reach the caller as errors", async () => {
  const replies: unknown[] = [{ available: false }, { text: "done", available: false }];
  const sent: BridgeMessage[] = [];
  const bridge: Bridge = async (message) => {
    sent.push(message);
    const reply = replies.shift();
    if (reply === undefined) throw new Error("Incorrect password.");
    return reply;
  };
  await assert.rejects(runEngine(bridge, "lock", { text: "t" }), { message: engineMissingText });
  assert.deepEqual(await runEngine(bridge, "lock", {}), { text: "done", available: false });
  await assert.rejects(runEngine(bridge, "unlock", {}), { message: "Incorrect password." });
  assert.deepEqual(sent[0], { action: "vantorEngine", command: "lock", payload: { text: "t" } });
});

test("csv pages: reading replies, sort clicks and the pages a view needs", () => {
  const page = readCsvPage({
    structured: true,
    delimiter: ";",
    headers: ["a", "b"],
    total_rows: 600,
    filtered_rows: 300,
    page: 1,
    page_size: 250,
    column_count: 2,
    rows: [{ row_index: 7, cells: ["x", "y"] }, "junk"],
  });
  assert.equal(page.delimiter, ";");
  assert.deepEqual(page.rows, [
    { rowIndex: 7, cells: ["x", "y"] },
    { rowIndex: 0, cells: [] },
  ]);
  let sort = { column: null as number | null, direction: 0 };
  sort = nextSort(sort, 2);
  assert.deepEqual(sort, { column: 2, direction: 1 });
  sort = nextSort(sort, 2);
  assert.deepEqual(sort, { column: 2, direction: -1 });
  assert.deepEqual(nextSort(sort, 2), { column: null, direction: 0 });
  assert.deepEqual(nextSort(sort, 0), { column: 0, direction: 1 });
  assert.deepEqual(pagesFor(0, 10, 250), [0]);
  assert.deepEqual(pagesFor(240, 510, 250), [0, 1, 2]);
  assert.deepEqual(pagesFor(5, 4, 250), []);
  assert.ok(isCsvName("a.CSV") && isCsvName("b.tsv") && !isCsvName("c.csv.txt"));
});

test("line tools send each command's fields and read each reply", () => {
  const options = { query: "err", caseSensitive: true, useRegex: false, removeDomains: ["x.org"], deduplicate: false };
  const tool = (id: string) => lineTools.find((row) => row.id === id)!;
  assert.deepEqual(lineToolRequest(tool("keep"), "t", options), {
    text: "t",
    mode: "keep",
    query: "err",
    case_sensitive: true,
    use_regex: false,
  });
  assert.deepEqual(lineToolRequest(tool("clean_emails"), "t", options), {
    text: "t",
    deduplicate: false,
    remove_domains: ["x.org"],
    sort: true,
  });
  assert.deepEqual(lineToolRequest(tool("extract_emails"), "t", options), { text: "t", filter: "err", deduplicate: false });
  assert.deepEqual(lineToolRequest(tool("pack_domains"), "t", options), { text: "t" });
  assert.equal(lineToolResult(tool("sort_alpha"), { text: "a\nb" }), "a\nb");
  assert.equal(lineToolResult(tool("extract_emails"), { emails: ["a@x.org", "b@y.org"] }), "a@x.org\nb@y.org");
  assert.equal(
    lineToolResult(tool("pack_domains"), { groups: [{ label: "x.org", emails: ["a@x.org"] }], other: ["c@z.org"] }),
    "# x.org\na@x.org\n\n# other\nc@z.org",
  );
  // Every transform mode the engine knows has its entry.
  for (const mode of ["keep", "remove", "dedupe", "sort_num", "sort_alpha", "sort_alpha_desc", "remove_empty"])
    assert.ok(lineTools.some((row) => row.id === mode), mode);
});

test("folder batches list the files that change and report each one", () => {
  const listing = {
    files: [
      { path: "/f/a.txt", relative: "a.txt", locked: false },
      { path: "/f/b.txt", relative: "b.txt", locked: true },
      { path: "/f/c.txt", relative: "c.txt", locked: false },
    ],
  };
  const toLock = filesToChange(listing, "lock");
  assert.deepEqual(
    toLock.map((file) => file.relative),
    ["a.txt", "c.txt"],
  );
  assert.deepEqual(
    filesToChange(listing, "unlock").map((file) => file.relative),
    ["b.txt"],
  );
  assert.deepEqual(batchOutcome({ updated_files: [{ path: "/f/a.txt", locked: true }] }, toLock, "lock"), [
    { file: "a.txt", done: true },
    { file: "c.txt", done: false },
  ]);
  assert.deepEqual(filesToChange(null, "lock"), []);
});

test("hash requests carry only what was given; audit findings group by severity", () => {
  assert.deepEqual(hashRequest("abc", "utf8", "", "", "", ""), { input: "abc", input_encoding: "utf8" });
  assert.deepEqual(hashRequest("ab", "hex", "k", "salt", "10", "32"), {
    input: "ab",
    input_encoding: "hex",
    hmac_key: "k",
    pbkdf2_salt: "salt",
    pbkdf2_iterations: 10,
    pbkdf2_bytes: 32,
  });
  // Iterations without a salt are not sent: the engine ignores them anyway.
  assert.deepEqual(hashRequest("a", "utf8", "", "", "10", ""), { input: "a", input_encoding: "utf8" });
  const groups = findingsBySeverity({
    findings: [
      { severity: "low", file: "a.ts", line: 3 },
      { severity: "critical", file: "b.ts", line: 1 },
      { severity: "low", file: "c.ts", line: 9 },
    ],
  });
  assert.deepEqual([...groups.keys()], ["critical", "low"]);
  assert.deepEqual(
    groups.get("low")!.map((f) => `${f.file}:${f.line}`),
    ["a.ts:3", "c.ts:9"],
  );
});
