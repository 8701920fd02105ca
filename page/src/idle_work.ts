// The web view has neither requestIdleCallback nor navigator.scheduling.isInputPending. The
// editor's background parser looks for both when it loads; without them it parses in slices of
// up to 100 ms every half second whether keys arrive or not, and a key typed meanwhile waits for
// the slice. These stand-ins run idle work once keys, clicks and wheel turns have paused (or when
// its caller's time limit is up), and end each slice after a few milliseconds while the user is
// at work, later only after a longer pause.

export interface IdleTimers {
  now(): number;
  set(run: () => void, ms: number): number;
  clear(id: number): void;
}

// Milliseconds without input before idle work runs.
export const quietAfter = 300;
// A slice soon after input, and one once input has paused for restAfter.
export const busySlice = 4;
export const restSlice = 40;
export const restAfter = 1000;

interface Waiting {
  callback: IdleRequestCallback;
  // When the caller wants it run even if input goes on.
  due: number;
}

export class IdleWork {
  private lastInput = Number.NEGATIVE_INFINITY;
  private sliceEnd = 0;
  private nextId = 1;
  private readonly waiting = new Map<number, Waiting>();
  private timer: number | null = null;

  constructor(private readonly timers: IdleTimers) {}

  noteInput(): void {
    this.lastInput = this.timers.now();
  }

  request(callback: IdleRequestCallback, options?: IdleRequestOptions): number {
    const id = this.nextId++;
    const limit = options?.timeout ?? 0;
    this.waiting.set(id, { callback, due: limit > 0 ? this.timers.now() + limit : Number.POSITIVE_INFINITY });
    this.schedule();
    return id;
  }

  cancel(id: number): void {
    this.waiting.delete(id);
  }

  // Whether the running callback's slice is used up: what the parser asks as "input pending".
  sliceOver(): boolean {
    return this.timers.now() >= this.sliceEnd;
  }

  private schedule(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    if (this.waiting.size === 0) return;
    const now = this.timers.now();
    const due = Math.min(...[...this.waiting.values()].map((waiting) => waiting.due));
    const at = Math.min(this.lastInput + quietAfter, due);
    this.timer = this.timers.set(() => this.run(), Math.max(0, at - now));
  }

  private run(): void {
    this.timer = null;
    const now = this.timers.now();
    const quiet = now - this.lastInput >= quietAfter;
    for (const [id, waiting] of [...this.waiting]) {
      if (!quiet && waiting.due > now) continue;
      this.waiting.delete(id);
      const start = this.timers.now();
      this.sliceEnd = start + (start - this.lastInput >= restAfter ? restSlice : busySlice);
      waiting.callback({ didTimeout: !quiet, timeRemaining: () => Math.max(0, this.sliceEnd - this.timers.now()) });
    }
    this.schedule();
  }
}

// Installs the stand-ins in a window that lacks them; the entry point does so before anything else loads.
export function installIdleWork(win: Window): void {
  if (typeof (win as { requestIdleCallback?: unknown }).requestIdleCallback === "function") return;
  const work = new IdleWork({ now: () => win.performance.now(), set: (run, ms) => win.setTimeout(run, ms), clear: (id) => win.clearTimeout(id) });
  for (const type of ["keydown", "pointerdown", "wheel"]) win.addEventListener(type, () => work.noteInput(), { capture: true, passive: true });
  Object.assign(win, {
    requestIdleCallback: (callback: IdleRequestCallback, options?: IdleRequestOptions) => work.request(callback, options),
    cancelIdleCallback: (id: number) => work.cancel(id),
  });
  if (!("scheduling" in win.navigator))
    Object.defineProperty(win.navigator, "scheduling", { value: { isInputPending: () => work.sliceOver() }, configurable: true });
}

// Resolves at the next idle time: in the web view, once input has paused.
export function inputRests(win: Window = window): Promise<void> {
  return new Promise((resolve) => win.requestIdleCallback(() => resolve()));
}
