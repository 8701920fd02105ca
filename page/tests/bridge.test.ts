import assert from "node:assert/strict";
import { test } from "node:test";
import { bridgeAvailable, BridgeUnavailableError, makeBridge } from "../src/bridge";
import { bridgeUnavailableText } from "../src/messages";

function hostAnswering(answer: (message: unknown) => Promise<unknown>, posted: unknown[] = []) {
  return {
    webkit: {
      messageHandlers: {
        native: {
          postMessage: (message: unknown) => {
            posted.push(message);
            return answer(message);
          },
        },
      },
    },
  };
}

test("a message goes to the native handler and its result comes back", async () => {
  const posted: unknown[] = [];
  const bridge = makeBridge(hostAnswering(async () => [{ name: "a" }], posted));
  assert.deepEqual(await bridge({ action: "pendingFiles" }), [{ name: "a" }]);
  assert.deepEqual(posted, [{ action: "pendingFiles" }]);
});

test("a refusal keeps the native sentence as the error message", async () => {
  const sentence = "This file contains binary data and cannot be opened as text.";
  const rows: [string, unknown][] = [
    ["an Error", new Error(sentence)],
    ["a bare string", sentence],
  ];
  for (const [name, reason] of rows) {
    const bridge = makeBridge(hostAnswering(() => Promise.reject(reason)));
    await assert.rejects(bridge({ action: "open" }), (error: Error) => error.message === sentence, name);
  }
});

test("no result resolves to undefined", async () => {
  assert.equal(await makeBridge(hostAnswering(async () => undefined))({ action: "x" }), undefined);
});

test("outside the application every call fails with a clear sentence", async () => {
  for (const host of [{}, { webkit: {} }, { webkit: { messageHandlers: {} } }]) {
    assert.equal(bridgeAvailable(host), false);
    await assert.rejects(
      makeBridge(host)({ action: "save" }),
      (error: Error) => error instanceof BridgeUnavailableError && error.message === bridgeUnavailableText,
    );
  }
  assert.equal(bridgeAvailable(hostAnswering(async () => true)), true);
});
