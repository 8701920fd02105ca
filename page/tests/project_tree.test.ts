import assert from "node:assert/strict";
import { test } from "node:test";

import { readEntries, TreeModel } from "../src/project_panel/tree_model";
import { readWorkspaceText, workspaceText } from "../src/project_panel/workspace_text";

const folder = (path: string) => ({ name: path.split("/").pop()!, path, directory: true });
const file = (path: string) => ({ name: path.split("/").pop()!, path, directory: false });

test("folders show their children only once listed and opened", () => {
  const tree = new TreeModel();
  tree.setRoots([folder("/p")]);
  const root = tree.roots[0]!;
  assert.deepEqual(tree.visible().map((row) => row.node.entry.path), ["/p"]);
  tree.setChildren(root, [folder("/p/src"), file("/p/a.txt")]);
  root.expanded = true;
  const src = tree.find("/p/src")!;
  tree.setChildren(src, [file("/p/src/main.ts")]);
  assert.deepEqual(tree.visible().map((row) => row.node.entry.path), ["/p", "/p/src", "/p/a.txt"]);
  src.expanded = true;
  assert.deepEqual(
    tree.visible().map((row) => [row.node.entry.path, row.depth]),
    [["/p", 0], ["/p/src", 1], ["/p/src/main.ts", 2], ["/p/a.txt", 1]],
  );
  // Listing a folder again keeps what was opened inside it.
  tree.setChildren(root, [folder("/p/src"), file("/p/b.txt")]);
  assert.equal(tree.find("/p/src")!.expanded, true);
});

test("keyboard moves stay within the visible rows", () => {
  const tree = new TreeModel();
  tree.setRoots([folder("/p")]);
  const root = tree.roots[0]!;
  tree.setChildren(root, [file("/p/a"), file("/p/b")]);
  root.expanded = true;
  assert.equal(tree.neighbour(1)!.entry.path, "/p");
  tree.selected = "/p/a";
  assert.equal(tree.neighbour(1)!.entry.path, "/p/b");
  tree.selected = "/p/b";
  assert.equal(tree.neighbour(1)!.entry.path, "/p/b");
  assert.equal(tree.parentOf(tree.find("/p/b")!)!.entry.path, "/p");
});

test("rename and removal follow the file", () => {
  const tree = new TreeModel();
  tree.setRoots([folder("/p")]);
  tree.setChildren(tree.roots[0]!, [file("/p/a"), file("/p/b")]);
  tree.selected = "/p/a";
  tree.rename("/p/a", file("/p/c"));
  assert.equal(tree.selected, "/p/c");
  tree.remove("/p/c");
  assert.deepEqual(tree.roots[0]!.children!.map((n) => n.entry.name), ["b"]);
});

test("listing rows of another shape are dropped", () => {
  assert.deepEqual(readEntries([{ name: "a", path: "/a", directory: false }, { name: 1 }, null]), [file("/a")]);
  assert.deepEqual(readEntries({}), []);
});

test("workspace text round trip, with the documents inside a folder as portable entries", () => {
  const documents = [
    { path: "/q/sub/a.txt", original: "alpha", encoding: "utf16-le" },
    { path: "/elsewhere/b.txt", original: "beta", encoding: null },
    { path: "/pq/c.txt", original: "gamma", encoding: "utf8" },
  ];
  assert.deepEqual(readWorkspaceText(workspaceText(["/p", "/q", "/pq"], documents)), {
    folders: ["/p", "/q", "/pq"],
    documents: ["/q/sub/a.txt", "/elsewhere/b.txt", "/pq/c.txt"],
    portable: {
      documents: [
        { root: 1, relativePath: "sub/a.txt", original: "alpha", encoding: "utf16-le" },
        { root: 2, relativePath: "c.txt", original: "gamma", encoding: "utf8" },
      ],
      breakpointFiles: [],
    },
  });
  assert.deepEqual(readWorkspaceText(JSON.stringify({ folders: ["/p"], documents: ["/p/a"] })), {
    folders: ["/p"],
    documents: ["/p/a"],
    portable: null,
  });
  assert.equal(readWorkspaceText("[1]"), null);
  assert.equal(readWorkspaceText("{\"folders\": []}"), null);
  assert.equal(readWorkspaceText("not json"), null);
});
