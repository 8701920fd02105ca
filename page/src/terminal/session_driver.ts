// One running process as the page sees it: one poll in flight at a time, at once while output
// comes or after a write, every 30 ms when idle, and never before the screen took the last
// output. A poll with nothing to report waits on the native side for up to the idle time, so
// output (a keystroke's echo above all) comes back as soon as the process prints it.
// Keystrokes coalesce into one write; a paste goes in 256 KiB pieces, retried while the process
// is not ready for more input.

import type { Bridge } from "../bridge";
import { fromBase64, joinBytes, toBase64 } from "./bytes";

export const idle_poll_ms = 30;
export const write_piece = 256 * 1024;
export const retry_ms = 50;
export const not_ready_text = "The process is not ready for more input.";

export interface PollReply {
  running: boolean;
  data: string;
  stderr: string;
  dropped?: number;
  status?: number;
  signal?: number;
}

export interface SessionSink {
  // Output for the screen; done() once the screen has taken it.
  output(bytes: Uint8Array, done: () => void): void;
  ended(reply: PollReply): void;
  failed(message: string): void;
}

export interface Timers {
  set(callback: () => void, ms: number): unknown;
  clear(handle: unknown): void;
  now(): number;
}

export const windowTimers: Timers = {
  set: (callback, ms) => setTimeout(callback, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => performance.now(),
};

export function endLine(reply: PollReply): string {
  if (reply.signal !== undefined) return `[ended by signal ${reply.signal}]`;
  return `[exited with status ${reply.status ?? -1}]`;
}

export function skippedLine(count: number): string {
  return `[${count} bytes skipped]`;
}

export class SessionDriver {
  private polling = false;
  private screenBusy = false;
  private timer: unknown = null;
  private pending: Uint8Array[] = [];
  private writing = false;
  private finished = false;
  // A write came while a poll was out: its echo is asked for at once after that poll.
  private soon = false;

  constructor(
    private readonly bridge: Bridge,
    readonly id: string,
    private readonly sink: SessionSink,
    private readonly timers: Timers = windowTimers,
  ) {}

  get running(): boolean {
    return !this.finished;
  }

  start(): void {
    this.schedule(0);
  }

  write(bytes: Uint8Array): void {
    if (this.finished || bytes.length === 0) return;
    this.pending.push(bytes);
    void this.flushWrites();
  }

  stop(): Promise<unknown> {
    return this.bridge({ action: "codingStop", id: this.id });
  }

  resize(cols: number, rows: number): Promise<unknown> {
    return this.bridge({ action: "codingResize", id: this.id, cols, rows });
  }

  dispose(): void {
    this.finished = true;
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private schedule(ms: number): void {
    if (this.finished) return;
    if (this.polling || this.screenBusy) {
      if (ms === 0) this.soon = true;
      return;
    }
    if (this.timer !== null) {
      if (ms > 0) return;
      this.timers.clear(this.timer);
    }
    this.timer = this.timers.set(() => {
      this.timer = null;
      void this.poll();
    }, ms);
  }

  private async poll(): Promise<void> {
    if (this.finished || this.polling || this.screenBusy) return;
    this.polling = true;
    this.soon = false;
    const sent = this.timers.now();
    let reply: PollReply;
    try {
      reply = (await this.bridge({ action: "codingPoll", id: this.id, wait: idle_poll_ms })) as PollReply;
    } catch (error) {
      this.polling = false;
      this.finished = true;
      this.sink.failed(error instanceof Error ? error.message : String(error));
      return;
    }
    this.polling = false;
    const parts: Uint8Array[] = [];
    if (reply.dropped) parts.push(new TextEncoder().encode(`\r\n${skippedLine(reply.dropped)}\r\n`));
    parts.push(fromBase64(reply.data));
    if (reply.stderr) parts.push(fromBase64(reply.stderr));
    const bytes = joinBytes(parts);
    const more = bytes.length > 0;
    if (!reply.running) this.finished = true;
    if (more) {
      this.screenBusy = true;
      this.sink.output(bytes, () => {
        this.screenBusy = false;
        if (this.finished) this.sink.ended(reply);
        else this.schedule(0);
      });
      return;
    }
    if (this.finished) this.sink.ended(reply);
    else if (this.soon) this.schedule(0);
    // The wait was spent on the native side; an answer that came sooner waits out the rest here.
    else this.schedule(Math.max(0, idle_poll_ms - (this.timers.now() - sent)));
  }

  private async flushWrites(): Promise<void> {
    if (this.writing) return;
    this.writing = true;
    try {
      while (this.pending.length > 0 && !this.finished) {
        const all = joinBytes(this.pending);
        const piece = all.subarray(0, write_piece);
        this.pending = piece.length < all.length ? [all.subarray(piece.length)] : [];
        try {
          await this.bridge({ action: "codingWrite", id: this.id, data: toBase64(piece) });
        } catch (error) {
          const message = error instanceof Error ? error.message : String(error);
          if (message !== not_ready_text) {
            this.pending = [];
            break;
          }
          this.pending.unshift(piece);
          await new Promise((resolve) => this.timers.set(() => resolve(null), retry_ms));
          continue;
        }
        // Echo comes back at once after a write.
        this.schedule(0);
      }
    } finally {
      this.writing = false;
    }
  }
}
