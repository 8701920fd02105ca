import assert from "node:assert/strict";
import { test } from "node:test";
import { Terminal } from "@xterm/headless";
import type { BridgeMessage } from "../src/bridge";
import { fromBase64, toBase64 } from "../src/terminal/bytes";
import { splitRules } from "../src/terminal/csp_document";
import {
  endLine,
  idle_poll_ms,
  not_ready_text,
  type PollReply,
  SessionDriver,
  skippedLine,
  type Timers,
  write_piece,
} from "../src/terminal/session_driver";

// Timers the test runs by hand, in order of their delay.
class ManualTimers implements Timers {
  queue: { callback: () => void; ms: number; handle: number }[] = [];
  clock = 0;
  private next = 0;
  now(): number {
    return this.clock;
  }
  set(callback: () => void, ms: number): unknown {
    this.next += 1;
    this.queue.push({ callback, ms, handle: this.next });
    return this.next;
  }
  clear(handle: unknown): void {
    this.queue = this.queue.filter((entry) => entry.handle !== handle);
  }
  runNext(): number {
    this.queue.sort((a, b) => a.ms - b.ms);
    const entry = this.queue.shift();
    assert.ok(entry, "a timer is pending");
    entry.callback();
    return entry.ms;
  }
}

const settle = () => new Promise((resolve) => setImmediate(resolve));
const text = (s: string) => toBase64(new TextEncoder().encode(s));

function harness(replies: (message: BridgeMessage) => unknown) {
  const sent: BridgeMessage[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const bridge = async (message: BridgeMessage) => {
    sent.push(message);
    inFlight += message.action === "codingPoll" ? 1 : 0;
    maxInFlight = Math.max(maxInFlight, inFlight);
    await settle();
    if (message.action === "codingPoll") inFlight -= 1;
    const reply = replies(message);
    if (reply instanceof Error) throw reply;
    return reply;
  };
  const timers = new ManualTimers();
  const screen: { bytes: Uint8Array; done: () => void }[] = [];
  const ends: PollReply[] = [];
  const driver = new SessionDriver(bridge, "ID", {
    output: (bytes, done) => screen.push({ bytes, done }),
    ended: (reply) => ends.push(reply),
    failed: () => {},
  }, timers);
  return { sent, timers, screen, ends, driver, maxInFlight: () => maxInFlight };
}

test("polls wait for the screen, come at once while output flows and every 30 ms when idle", async () => {
  const outputs = ["a", "b", ""];
  const h = harness(() => ({ running: true, data: text(outputs.shift() ?? ""), stderr: "" }));
  h.driver.start();
  assert.equal(h.timers.runNext(), 0);
  await settle();
  await settle();
  assert.equal(h.screen.length, 1);
  // Nothing is asked for while the screen still writes.
  assert.equal(h.timers.queue.length, 0);
  h.screen[0].done();
  assert.equal(h.timers.runNext(), 0);
  await settle();
  await settle();
  h.screen[1].done();
  h.timers.runNext();
  await settle();
  await settle();
  assert.equal(h.timers.queue[0].ms, idle_poll_ms);
  assert.equal(h.maxInFlight(), 1);
});

test("a keystroke while an idle poll is out gets the next poll at once, not after the idle wait", async () => {
  // How long the native side held each empty poll.
  const held = [0, 0, idle_poll_ms];
  const h = harness((message) => {
    if (message.action !== "codingPoll") return true;
    h.timers.clock += held.shift() ?? 0;
    return { running: true, data: "", stderr: "" };
  });
  h.driver.start();
  h.timers.runNext();
  // The poll is out; the keystroke's write answers first.
  h.driver.write(new Uint8Array([120]));
  for (let i = 0; i < 4; i += 1) await settle();
  assert.deepEqual(h.sent.map((m) => m.action), ["codingPoll", "codingWrite"]);
  assert.equal(h.timers.queue.length, 1);
  assert.equal(h.timers.queue[0].ms, 0);
  h.timers.runNext();
  for (let i = 0; i < 4; i += 1) await settle();
  // Every poll asks the native side to hold it while there is nothing to say; one answered
  // at once waits out the idle time here, one held for it goes again at once.
  assert.ok(h.sent.filter((m) => m.action === "codingPoll").every((m) => m.wait === idle_poll_ms));
  assert.equal(h.timers.queue[0].ms, idle_poll_ms);
  h.timers.runNext();
  for (let i = 0; i < 4; i += 1) await settle();
  assert.equal(h.timers.queue[0].ms, 0);
  assert.equal(h.maxInFlight(), 1);
});

test("keystrokes coalesce, a paste goes in pieces and waits while the process is not ready", async () => {
  let refuse = 1;
  const h = harness((message) => {
    if (message.action === "codingWrite" && refuse-- > 0) return new Error(not_ready_text);
    return message.action === "codingPoll" ? { running: true, data: "", stderr: "" } : true;
  });
  h.driver.write(new Uint8Array([1]));
  h.driver.write(new Uint8Array([2]));
  h.driver.write(new Uint8Array(write_piece + 10));
  await settle();
  await settle();
  // The first write was refused: it is retried, with everything after it kept in order.
  h.timers.runNext();
  for (let i = 0; i < 6; i += 1) await settle();
  const writes = h.sent.filter((m) => m.action === "codingWrite").map((m) => fromBase64(m.data as string));
  assert.equal(writes.length, 3);
  assert.deepEqual(Array.from(writes[0].subarray(0, 2)), [1]);
  assert.equal(writes[1].length, write_piece);
  assert.deepEqual(Array.from(writes[1].subarray(0, 2)), [1, 2]);
  assert.equal(writes[2].length, 12);
});

test("the end and skipped output get their lines", async () => {
  assert.equal(endLine({ running: false, data: "", stderr: "", status: 3 }), "[exited with status 3]");
  assert.equal(endLine({ running: false, data: "", stderr: "", status: 137, signal: 9 }), "[ended by signal 9]");
  const h = harness(() => ({ running: false, data: text("x"), stderr: "", dropped: 5, status: 0 }));
  h.driver.start();
  h.timers.runNext();
  await settle();
  await settle();
  assert.match(new TextDecoder().decode(h.screen[0].bytes), new RegExp(skippedLine(5).replace(/[[\]]/g, "\\$&")));
  assert.equal(h.ends.length, 0);
  h.screen[0].done();
  assert.equal(h.ends.length, 1);
});

test("bytes cut anywhere render like whole ones", async () => {
  const whole = new TextEncoder().encode("é\x1b[31mred\x1b[0m 漢字 done\r\n");
  const render = async (pieces: Uint8Array[]) => {
    const term = new Terminal({ cols: 40, rows: 4, allowProposedApi: true });
    for (const piece of pieces) await new Promise<void>((resolve) => term.write(piece, resolve));
    const line = term.buffer.active.getLine(0)!;
    const cell = line.getCell(3)!;
    return [line.translateToString(true), cell.getFgColor()];
  };
  const expected = await render([whole]);
  for (let cut = 1; cut < whole.length; cut += 1) {
    assert.deepEqual(await render([whole.subarray(0, cut), whole.subarray(cut)]), expected, `cut at ${cut}`);
  }
});

test("style text splits into whole rules, nested ones kept together", () => {
  assert.deepEqual(splitRules(".a { x: 1; }\n@keyframes k { 0% { o: 1; } }\n.b{y:2}"), [
    ".a { x: 1; }",
    "@keyframes k { 0% { o: 1; } }",
    ".b{y:2}",
  ]);
});
