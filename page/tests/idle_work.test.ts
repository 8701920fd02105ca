import assert from "node:assert/strict";
import { test } from "node:test";
import { busySlice, IdleWork, quietAfter, restAfter, restSlice } from "../src/idle_work";

// A clock that moves only when told, running the timers that fall due.
class FakeTimers {
  time = 0;
  private nextId = 1;
  private readonly pending = new Map<number, { at: number; run: () => void }>();
  now = (): number => this.time;
  set = (run: () => void, ms: number): number => {
    const id = this.nextId++;
    this.pending.set(id, { at: this.time + ms, run });
    return id;
  };
  clear = (id: number): void => void this.pending.delete(id);
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.pending].filter(([, timer]) => timer.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.pending.delete(due[0]);
      this.time = due[1].at;
      due[1].run();
    }
    this.time = end;
  }
}

interface Run {
  at: number;
  didTimeout: boolean;
  slice: number;
  // Whether the slice counts as over at its start, and once it has lasted its length.
  over: [boolean, boolean];
}

function setUp() {
  const timers = new FakeTimers();
  const work = new IdleWork(timers);
  const runs: Run[] = [];
  const ask = (timeout?: number) =>
    work.request((deadline) => {
      const at = timers.time;
      const slice = deadline.timeRemaining();
      const atStart = work.sliceOver();
      timers.time += slice;
      runs.push({ at, didTimeout: deadline.didTimeout, slice, over: [atStart, work.sliceOver()] });
    }, timeout ? { timeout } : undefined);
  const typeFor = (ms: number, every = 50) => {
    for (let t = 0; t < ms; t += every) {
      work.noteInput();
      timers.advance(every);
    }
  };
  return { timers, work, runs, ask, typeFor };
}

test("idle work waits for a pause in typing, then gets a short slice, a longer one in a long pause", () => {
  const { timers, work, runs, ask, typeFor } = setUp();
  work.noteInput();
  ask();
  typeFor(1000);
  assert.equal(runs.length, 0, "nothing runs while keys arrive");
  timers.advance(quietAfter);
  assert.deepEqual(runs, [{ at: 1000 + quietAfter - 50, didTimeout: false, slice: busySlice, over: [false, true] }]);
  timers.advance(restAfter);
  ask();
  timers.advance(0);
  assert.equal(runs.length, 2);
  assert.equal(runs[1]?.slice, restSlice, "a long pause gets a longer slice");
});

test("a caller's time limit runs its work during typing, in a short slice; cancelled work never runs", () => {
  const { timers, runs, ask, work, typeFor } = setUp();
  work.noteInput();
  ask(400);
  const cancelled = ask();
  work.cancel(cancelled);
  typeFor(600);
  assert.deepEqual(runs, [{ at: 400, didTimeout: true, slice: busySlice, over: [false, true] }]);
  timers.advance(2 * restAfter);
  assert.equal(runs.length, 1);
});
