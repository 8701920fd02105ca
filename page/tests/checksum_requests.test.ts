import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import { expectedMatch, fileChecksum, textChecksum } from "../src/checksums/checksum_requests";

test("an expected value matches regardless of case and spaces; blank is not judged", () => {
  const cases: [string, string, string][] = [
    ["", "abc123", "none"],
    ["  ", "abc123", "none"],
    ["ABC123", "abc123", "match"],
    [" abc 123\n", "abc123", "match"],
    ["abc124", "abc123", "mismatch"],
    ["abc123", "", "none"],
  ];
  for (const [expected, hash, outcome] of cases) assert.equal(expectedMatch(expected, hash), outcome, expected);
});

test("text and file checksums send exactly their keys", async () => {
  const sent: BridgeMessage[] = [];
  const bridge = async (message: BridgeMessage) => {
    sent.push(message);
    return message.action === "dataHash" ? { hash: "00ff" } : null;
  };
  assert.deepEqual(await textChecksum(bridge, "md5", "text"), { hash: "00ff" });
  assert.equal(await fileChecksum(bridge, "sha512"), null, "the picker was closed");
  assert.deepEqual(sent, [
    { action: "dataHash", algorithm: "md5", text: "text" },
    { action: "dataHashFile", algorithm: "sha512" },
  ]);
});
