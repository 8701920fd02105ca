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

test("two parts are on their way at once, in order; a refused part fails the whole transfer", async () => {
  let open = 0;
  let most = 0;
  const order: number[] = [];
  const bridge = (refuse: number) => async (message: BridgeMessage) => {
    open += 1;
    most = Math.max(most, open);
    order.push(message["index"] as number);
    await new Promise((resolve) => setTimeout(resolve, 1));
    open -= 1;
    if (message["index"] === refuse) throw new Error("Part of the document’s text went missing on its way. Try again.");
    return message.action === "takeTextPart" ? String(message["index"]) : true;
  };
  const text = await takeText(bridge(-1), { id: "out-1", count: 5 });
  assert.equal(text, "01234");
  assert.deepEqual(order, [0, 1, 2, 3, 4]);
  assert.equal(most, 2);
  most = 0;
  const long = "y".repeat(partLength * 4 + 1);
  await assert.rejects(sendLongTexts(bridge(2), { action: "save", text: long }, ["text"]), /went missing/);
  assert.equal(most, 2);
  await assert.rejects(takeText(bridge(3), { id: "out-2", count: 5 }), /went missing/);
});
