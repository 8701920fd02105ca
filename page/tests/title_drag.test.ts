import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import { reportTitlebarDragRegion } from "../src/title_drag";

test("the drag strip is reported at once and again with the new width after each resize", async () => {
  const sent: BridgeMessage[] = [];
  const listeners: (() => void)[] = [];
  const host = { innerWidth: 1220, addEventListener: (_: "resize", listener: () => void) => listeners.push(listener) };
  let left = 412;
  reportTitlebarDragRegion(
    async (message) => {
      sent.push(message);
      throw new Error("Invalid title bar dimensions.");
    },
    host,
    () => left,
  );
  host.innerWidth = 700;
  left = 400;
  for (const listener of listeners) listener();
  await Promise.resolve();
  assert.deepEqual(sent, [
    { action: "titlebarDragRegion", left: 412, viewportWidth: 1220 },
    { action: "titlebarDragRegion", left: 400, viewportWidth: 700 },
  ]);
});
