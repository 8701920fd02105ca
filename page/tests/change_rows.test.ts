import assert from "node:assert/strict";
import { test } from "node:test";
import { badgeOf, readDiffReply, readStatusReply, rowLabel } from "../src/changes/change_rows";

test("the status reply reads as sections with badges and repository-relative labels", () => {
  const [repo, rooted, ...rest] = readStatusReply({
    repositories: [
      {
        root: "/w/repo",
        branch: "main",
        base: "head",
        truncated: true,
        changes: [
          { path: "/w/repo/a.txt", kind: "modified" },
          { path: "/w/repo/b/new.txt", kind: "renamed", previousPath: "/w/repo/old.txt" },
          { path: "/w/repo/x", kind: "strange" },
          { kind: "added" },
        ],
      },
      { root: "/", branch: "", base: "empty", changes: [{ path: "/top.txt", kind: "untracked" }] },
      { branch: "no root" },
    ],
  });
  assert.equal(rest.length, 0);
  assert.ok(repo && rooted);
  assert.equal(repo.truncated, true);
  assert.deepEqual(
    repo.changes.map((row) => [badgeOf(row.kind), rowLabel(repo.root, row)]),
    [
      ["M", "a.txt"],
      ["R", "old.txt \u2192 b/new.txt"],
    ],
  );
  assert.equal(rooted.base, "empty");
  assert.equal(rowLabel(rooted.root, rooted.changes[0]!), "top.txt");
  assert.deepEqual(readStatusReply(null), []);
});

test("the diff reply gives two texts, or none for the binary form", () => {
  assert.deepEqual(readDiffReply({ before: "a", after: "b", base: "head" }), { before: "a", after: "b" });
  assert.equal(readDiffReply({ before: "", after: "", base: "head", binary: true }), null);
});
