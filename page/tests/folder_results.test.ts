import assert from "node:assert/strict";
import { test } from "node:test";
import {
  canTrash,
  duplicateLines,
  filterChanges,
  folderChoices,
  formatBytes,
  kindCounts,
  progressText,
  readCompareReply,
  readDuplicatesReply,
  readProgress,
  reclaimableBytes,
  withoutPath,
} from "../src/folder_tools/folder_results";

test("a duplicates reply reads as groups with their wasted space; malformed groups drop out", () => {
  const result = readDuplicatesReply({
    root: "/w",
    files: 9,
    unreadable: 1,
    skipped: 2,
    groups: [
      { size: 500, paths: ["a", "b", "c"] },
      { size: 10, paths: ["x", 5, "y"] },
      { size: 4, paths: ["alone"] },
      "junk",
    ],
  });
  assert.deepEqual(result.groups, [
    { size: 500, paths: ["a", "b", "c"] },
    { size: 10, paths: ["x", "y"] },
  ]);
  assert.equal(reclaimableBytes(result.groups), 1010);
  assert.deepEqual(readDuplicatesReply(null), { root: "", files: 0, unreadable: 0, skipped: 0, groups: [] });
  assert.deepEqual(
    duplicateLines(result.groups).map((line) => (line.kind === "group" ? `#${line.group}` : line.path)),
    ["#0", "a", "b", "c", "#1", "x", "y"],
  );
});

test("trashing a copy keeps the last one of its group", () => {
  let groups = [{ size: 3, paths: ["a", "b"] }];
  assert.equal(canTrash(groups[0]!), true);
  groups = withoutPath(groups, 0, "a");
  assert.deepEqual(groups, [{ size: 3, paths: ["b"] }]);
  assert.equal(canTrash(groups[0]!), false);
  assert.equal(reclaimableBytes(groups), 0);
});

test("compare changes count by kind and filter by kind and path text", () => {
  const { changes, left } = readCompareReply({
    left: "/l",
    right: "/r",
    changes: [
      { path: "src/Main.c", kind: "changed", leftSize: 4, rightSize: 5, leftRevision: "1:2", rightRevision: "3:4" },
      { path: "docs/a.md", kind: "added", rightSize: 1 },
      { path: "old.txt", kind: "removed", leftSize: 2 },
      { path: "x", kind: "renamed" },
      { kind: "added" },
    ],
  });
  assert.equal(left, "/l");
  assert.deepEqual(kindCounts(changes), { changed: 1, added: 1, removed: 1 });
  assert.equal(changes[0]!.rightRevision, "3:4");
  assert.equal(changes[1]!.leftSize, null);
  const cases: [string, "" | "changed" | "added" | "removed", string, string[]][] = [
    ["everything", "", "", ["src/Main.c", "docs/a.md", "old.txt"]],
    ["one kind", "added", "", ["docs/a.md"]],
    ["path text in any case", "", "main", ["src/Main.c"]],
    ["both", "removed", "main", []],
  ];
  for (const [name, kind, query, expected] of cases)
    assert.deepEqual(filterChanges(changes, kind, query).map((c) => c.path), expected, name);
});

test("progress reads the native event and says files, then bytes of the total", () => {
  assert.equal(readProgress({ phase: "walking" }), null);
  const walking = readProgress({ job: "j", phase: "walking", files: 1234, bytesDone: 0, bytesTotal: 0 })!;
  assert.equal(progressText(walking), "1,234 files found");
  const hashing = readProgress({ job: "j", phase: "hashing", files: 10, bytesDone: 2_500_000, bytesTotal: 10_000_000 })!;
  assert.equal(progressText(hashing), "Hashing 2.5 MB of 10 MB");
  assert.deepEqual([formatBytes(1), formatBytes(999), formatBytes(1500), formatBytes(5_000_000_000)], ["1 byte", "999 bytes", "1.5 KB", "5.0 GB"]);
});

test("folder choices group the project's, the chosen and the recent folders, each folder once", () => {
  assert.deepEqual(folderChoices(["/p", "/q"], ["/c", "/p"], ["/q", "/r", "/c", "/r"]), [
    { label: "Project", folders: ["/p", "/q"] },
    { label: "Chosen", folders: ["/c"] },
    { label: "Recent", folders: ["/r"] },
  ]);
  assert.deepEqual(folderChoices([], [], ["/r"]), [{ label: "Recent", folders: ["/r"] }]);
  assert.deepEqual(folderChoices([], [], []), []);
});
