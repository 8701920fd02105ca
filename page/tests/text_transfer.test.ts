import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import { partLength, sendLongTexts, splitForTransfer, takeText } from "../src/text_transfer";

test("parts never split a surrogate pair and join back to the text", () => {
  const text = `ab\u{1F600}cd\u{1F600}`;
  for (let max = 1; max <= text.length; max += 1) {
    const parts = splitForTransfer(text, max);
    assert.equal(parts.join(""), text, `max ${max}`);
    for (const part of parts) assert.doesNotMatch(part, /^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/, `max ${max}`);
  }
  assert.deepEqual(splitForTransfer("short"), ["short"]);
});

test("long fields of a request go ahead in parts; short ones stay in the request", async () => {
  const sent: BridgeMessage[] = [];
  const long = "x".repeat(partLength * 2 + 5);
  const done: number[] = [];
  const request = await sendLongTexts(
    async (message) => {
      sent.push(message);
      return true;
    },
    { action: "save", text: long, original: "old", path: "/d/a" },
    ["text", "original"],
    (n) => done.push(n),
  );
  assert.equal(request["text"], undefined);
  assert.equal(request["original"], "old");
  const ref = request["textParts"] as { id: string; count: number };
  assert.equal(ref.count, 3);
  assert.deepEqual(sent.map((m) => [m.action, m["id"], m["index"]]), [0, 1, 2].map((i) => ["putTextPart", ref.id, i]));
  assert.equal(sent.map((m) => m["text"]).join(""), long);
  assert.equal(done[done.length - 1], long.length);
});

test("an offered text is taken part by part; a missing part is a clear refusal", async () => {
  const parts = ["ab", "cd", "e"];
  const text = await takeText(async (message) => parts[message["index"] as number], { id: "out-1", count: 3 });
  assert.equal(text, "abcde");
  await assert.rejects(takeText(async () => undefined, { id: "out-2", count: 1 }), /went missing/);
});
