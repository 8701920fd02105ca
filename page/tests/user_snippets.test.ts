import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import {
  languageOfName,
  readSnippetList,
  SnippetStore,
  snippetForWord,
  snippetsFor,
  type UserSnippet,
  wordBefore,
} from "../src/snippets/user_snippets";

const snippet = (id: string, trigger: string, language = ""): UserSnippet => ({
  id, name: id, trigger, language, body: `<${id}>`,
});

test("the list keeps only complete snippets", () => {
  const good = snippet("a", "loop");
  assert.deepEqual(readSnippetList([good, { id: "b" }, "x", null]), [good]);
  assert.deepEqual(readSnippetList("nonsense"), []);
});

test("snippets apply to their language and to any", () => {
  const list = [snippet("a", "loop", "python"), snippet("b", "each", ""), snippet("c", "fn", "rust")];
  assert.deepEqual(snippetsFor(list, "python").map((s) => s.id), ["a", "b"]);
  assert.deepEqual(snippetsFor(list, "").map((s) => s.id), ["b"]);
  assert.equal(languageOfName("/x/main.PY"), "python");
  assert.equal(languageOfName("Makefile"), "");
});

test("the word before the cursor finds its trigger, exact case first", () => {
  const list = [snippet("a", "Loop"), snippet("b", "loop"), snippet("c", "my-fn")];
  const cases: [string, string | null][] = [
    ["  x = loop", "b"],
    ["LOOP", "a"],
    ["call my-fn", "c"],
    ["loop ", null],
    ["", null],
  ];
  for (const [line, id] of cases) assert.equal(snippetForWord(list, wordBefore(line))?.id ?? null, id, line);
});

test("the store sends the snippet and reads the replies", async () => {
  const sent: BridgeMessage[] = [];
  const store = new SnippetStore(async (message) => {
    sent.push(message);
    if (message.action === "saveUserSnippet") throw new Error("That trigger is already used in this language.");
    return [snippet("a", "loop")];
  });
  assert.deepEqual(await store.load(), [snippet("a", "loop")]);
  await assert.rejects(store.save(snippet("b", "loop")), /already used/);
  await store.remove("a");
  assert.deepEqual(sent.map((m) => m.action), ["userSnippets", "saveUserSnippet", "deleteUserSnippet"]);
  assert.deepEqual(sent[1].snippet, snippet("b", "loop"));
  assert.equal(sent[2].id, "a");
});
