// When the pad's drawing is read: after the hand pauses, one request at a time, and only the
// answer for the drawing as it still is counts.

import type { Bridge } from "../bridge";

export const recognitionPauseMs = 800;
const pngDataPrefix = "data:image/png;base64,";

// The Base64 text of a canvas's PNG data URL, without the prefix the native side refuses.
export function pngBase64(dataUrl: string): string {
  return dataUrl.startsWith(pngDataPrefix) ? dataUrl.slice(pngDataPrefix.length) : dataUrl;
}

export async function recognizeHandwriting(bridge: Bridge, png: string): Promise<string> {
  const reply = await bridge({ action: "recognizeHandwriting", png });
  return typeof reply === "string" ? reply : "";
}

export interface RecognitionHost {
  // The drawing as Base64 PNG; null when nothing is drawn.
  snapshot(): string | null;
  recognize(png: string): Promise<string>;
  recognized(text: string): void;
  failed(message: string): void;
  busy(busy: boolean): void;
}

export interface PauseTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: PauseTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class RecognitionSchedule {
  private timer: unknown = null;
  private running = false;
  private again = false;
  private version = 0; // moves on with every stroke and every clear

  constructor(
    private readonly host: RecognitionHost,
    private readonly timers: PauseTimers = realTimers,
    private readonly pauseMs = recognitionPauseMs,
  ) {}

  strokeStarted(): void {
    this.version += 1;
    this.stopTimer();
  }

  strokeEnded(): void {
    this.stopTimer();
    this.timer = this.timers.set(() => {
      this.timer = null;
      void this.run();
    }, this.pauseMs);
  }

  cleared(): void {
    this.version += 1;
    this.again = false;
    this.stopTimer();
  }

  private stopTimer(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private async run(): Promise<void> {
    if (this.running) {
      this.again = true;
      return;
    }
    const png = this.host.snapshot();
    if (png === null) return;
    const version = this.version;
    this.running = true;
    this.host.busy(true);
    try {
      const text = await this.host.recognize(png);
      if (version === this.version) this.host.recognized(text);
    } catch (reason) {
      if (version === this.version) this.host.failed(reason instanceof Error ? reason.message : String(reason));
    } finally {
      this.running = false;
      this.host.busy(false);
    }
    if (this.again) {
      this.again = false;
      await this.run();
    }
  }
}
