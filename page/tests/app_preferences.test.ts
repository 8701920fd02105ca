import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import { appIcons, motionAllowed, PreferenceStore } from "../src/preferences/app_preferences";
import { exportKey, importKey, readExportReply } from "../src/preferences/vault_key_file";

test("ten icons in the native side's order, each with its picture", () => {
  assert.deepEqual(
    appIcons.map((icon) => icon.id),
    ["notebook", "grimble-full", "vessa-book", "orrim-chair", "grimble-apple", "devil-apple", "vessa-red-eyes",
      "vessa-grimble", "vessa-writing", "orrim-tea"],
  );
  assert.equal(appIcons[0].image, "dock-notebook.png");
  assert.equal(appIcons[9].image, "app-icons/orrim-tea.png");
});

test("motion: System follows reduced motion, On and Off do not", () => {
  assert.equal(motionAllowed("system", false), true);
  assert.equal(motionAllowed("system", true), false);
  assert.equal(motionAllowed("on", true), true);
  assert.equal(motionAllowed("off", false), false);
});

test("the store reads all three and sends each change with its key", async () => {
  const sent: BridgeMessage[] = [];
  const store = new PreferenceStore(async (message) => {
    sent.push(message);
    if (message.action === "appIconPreference") return message.id ?? "vessa-book";
    if (message.action === "characterMotionPreference") return message.mode ?? "nonsense";
    if (message.percent === 69) throw new Error("Invalid terminal background opacity.");
    return message.percent ?? 90;
  });
  assert.deepEqual(await store.load(), { icon: "vessa-book", motion: "system", terminalOpacity: 90 });
  assert.equal(await store.setMotion("off"), "off");
  await assert.rejects(store.setTerminalOpacity(69), /Invalid terminal background opacity\./);
  assert.deepEqual(sent.slice(3), [
    { action: "characterMotionPreference", mode: "off" },
    { action: "terminalOpacity", percent: 69 },
  ]);
});

test("vault key files: the key goes out under its own name and comes back with its path", async () => {
  const sent: BridgeMessage[] = [];
  const outcome = await exportKey(async (message) => {
    sent.push(message);
    return { saved: true, path: "/home/u/keys/mine.pem" };
  }, { text: "KEY", path: "/home/u/old/mine.pem" });
  assert.deepEqual(sent, [{ action: "saveVaultKeyFile", text: "KEY", name: "mine.pem" }]);
  assert.deepEqual(outcome, { saved: true, path: "/home/u/keys/mine.pem" });
  assert.deepEqual(readExportReply({ saved: false }), { saved: false });
  assert.equal(await importKey(async () => null), null);
  assert.deepEqual(await importKey(async () => ({ text: "K", path: "/k.pem" })), { text: "K", path: "/k.pem" });
});
