// Settings of this window that every tab shares. Word wrap belongs to the window session
// (key "wordWrap"): the session code reads `wordWrap` when it saves and sets it on restore;
// `subscribe` tells it of a change the user made.

export const zoomSteps = [0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3] as const;
const normalZoom = 4;

export interface WindowSettingsValues {
  wordWrap: boolean;
  zoom: number;
}

type Listener = (values: WindowSettingsValues) => void;

export class WindowSettings {
  private wrap = false;
  private zoomStep = normalZoom;
  private readonly listeners = new Set<Listener>();

  get values(): WindowSettingsValues {
    return { wordWrap: this.wrap, zoom: zoomSteps[this.zoomStep] ?? 1 };
  }

  get wordWrap(): boolean {
    return this.wrap;
  }

  // Takes what a session stored: anything but true is off.
  set wordWrap(value: unknown) {
    const on = value === true;
    if (on === this.wrap) return;
    this.wrap = on;
    this.changed();
  }

  zoom(step: -1 | 0 | 1): void {
    const next = step === 0 ? normalZoom : Math.max(0, Math.min(zoomSteps.length - 1, this.zoomStep + step));
    if (next === this.zoomStep) return;
    this.zoomStep = next;
    this.changed();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    const values = this.values;
    for (const listener of this.listeners) listener(values);
  }
}
