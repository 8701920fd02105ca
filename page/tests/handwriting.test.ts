import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import { type PauseTimers, RecognitionSchedule, pngBase64, recognizeHandwriting } from "../src/handwriting/recognition_schedule";

class ManualTimers implements PauseTimers {
  private pending = new Map<number, () => void>();
  private next = 1;
  set(run: () => void): number {
    this.pending.set(this.next, run);
    return this.next++;
  }
  clear(handle: unknown): void {
    this.pending.delete(handle as number);
  }
  get count(): number {
    return this.pending.size;
  }
  fire(): void {
    const runs = [...this.pending.values()];
    this.pending.clear();
    for (const run of runs) run();
  }
}

// A recognizer whose answers the test gives, one per request, in order.
function scriptedPad() {
  const timers = new ManualTimers();
  const log: string[] = [];
  const answers: { resolve: (text: string) => void; reject: (error: Error) => void }[] = [];
  let drawing: string | null = "AAAA";
  const schedule = new RecognitionSchedule(
    {
      snapshot: () => drawing,
      recognize: (png) => {
        log.push(`ask ${png}`);
        return new Promise((resolve, reject) => answers.push({ resolve, reject }));
      },
      recognized: (text) => log.push(`text ${text}`),
      failed: (message) => log.push(`error ${message}`),
      busy: (busy) => log.push(busy ? "busy" : "idle"),
    },
    timers,
  );
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return { timers, log, answers, schedule, settle, draw: (png: string | null) => (drawing = png) };
}

test("the drawing is read once the hand pauses, not while it writes", async () => {
  const pad = scriptedPad();
  pad.schedule.strokeEnded();
  pad.schedule.strokeStarted(); // the next stroke comes before the pause is over
  assert.equal(pad.timers.count, 0);
  pad.schedule.strokeEnded();
  pad.timers.fire();
  pad.answers[0].resolve("HI");
  await pad.settle();
  assert.deepEqual(pad.log, ["busy", "ask AAAA", "text HI", "idle"]);

  pad.draw(null); // nothing drawn: nothing sent
  pad.schedule.strokeEnded();
  pad.timers.fire();
  await pad.settle();
  assert.equal(pad.answers.length, 1);
});

test("strokes during a recognition are read after it, and a stale answer is dropped", async () => {
  const pad = scriptedPad();
  pad.schedule.strokeEnded();
  pad.timers.fire();
  pad.schedule.strokeStarted();
  pad.draw("BBBB");
  pad.schedule.strokeEnded();
  pad.timers.fire(); // the pause ends while the first request runs: no second request yet
  assert.equal(pad.answers.length, 1);
  pad.answers[0].resolve("H");
  await pad.settle();
  assert.equal(pad.answers.length, 2);
  pad.answers[1].reject(new Error("Handwriting recognition could not finish. Try again."));
  await pad.settle();
  assert.deepEqual(pad.log, ["busy", "ask AAAA", "idle", "busy", "ask BBBB", "error Handwriting recognition could not finish. Try again.", "idle"]);
});

test("clearing drops the running answer and the waiting pause", async () => {
  const pad = scriptedPad();
  pad.schedule.strokeEnded();
  pad.timers.fire();
  pad.schedule.strokeEnded();
  pad.schedule.cleared();
  assert.equal(pad.timers.count, 0);
  pad.answers[0].resolve("OLD");
  await pad.settle();
  assert.deepEqual(pad.log, ["busy", "ask AAAA", "idle"]);
});

test("the request carries the PNG without its data-URL prefix", async () => {
  const sent: BridgeMessage[] = [];
  const bridge = async (message: BridgeMessage) => {
    sent.push(message);
    return "HELLO";
  };
  assert.equal(await recognizeHandwriting(bridge, pngBase64("data:image/png;base64,iVBOR")), "HELLO");
  assert.deepEqual(sent, [{ action: "recognizeHandwriting", png: "iVBOR" }]);
});
