// Typing into a line wider than the window widens the editor's text with every key, and the web
// engine then lays out and paints every shown line again, which doubles the cost of the frame.
// The text's width grows in steps instead, each a window's width (or widthStep, if more), so
// that a line typed on and on costs a step per window of text; it fits the lines again once
// typing pauses after text was taken away or the editor's size changed.

import type { Extension } from "@codemirror/state";
import { type EditorView, type PluginValue, ViewPlugin, type ViewUpdate } from "@codemirror/view";

// The least room added past the widest line each time it outgrows the width, in CSS pixels.
export const widthStep = 480;
const fitDelay = 600;

// The width set, read back each time: the editor rewrites the element's style attribute when its
// own attributes change.
function floorOf(view: EditorView): number {
  return Number.parseFloat(view.contentDOM.style.minWidth) || 0;
}

class SteppedWidth implements PluginValue {
  private frame = -1;
  private fitTimer: ReturnType<typeof setTimeout> | null = null;
  private mayShrink = false;

  constructor(private readonly view: EditorView) {
    this.growLater();
  }

  update(update: ViewUpdate): void {
    if (update.docChanged) update.changes.iterChangedRanges((fromA, toA) => (this.mayShrink ||= toA > fromA));
    if (update.geometryChanged) this.mayShrink = true;
    // Wrapped lines take the text's width: they must not wait for the pause.
    if (update.geometryChanged && this.view.lineWrapping) this.set(0);
    // Only typing makes a line longer.
    if (update.docChanged) this.growLater();
    if (update.docChanged || this.mayShrink) this.fitLater();
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    if (this.fitTimer !== null) clearTimeout(this.fitTimer);
    this.set(0);
  }

  // Before the editor measures the frame: the layout read here is the one it reads then.
  private growLater(): void {
    if (this.frame >= 0) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = -1;
      this.grow();
    });
  }

  private grow(): void {
    const { contentDOM, scrollDOM } = this.view;
    const width = contentDOM.offsetWidth;
    if (this.view.lineWrapping) this.set(0);
    else if (scrollDOM.scrollWidth > scrollDOM.clientWidth + 1 && width > floorOf(this.view)) {
      const step = Math.max(widthStep, Math.ceil(scrollDOM.clientWidth / widthStep) * widthStep);
      this.set((Math.floor(width / step) + 1) * step);
    }
  }

  private fitLater(): void {
    if (this.fitTimer !== null) clearTimeout(this.fitTimer);
    this.fitTimer = setTimeout(() => {
      this.fitTimer = null;
      if (!this.mayShrink) return;
      this.mayShrink = false;
      this.set(0);
      this.grow();
    }, fitDelay);
  }

  private set(floor: number): void {
    if (floor !== floorOf(this.view)) this.view.contentDOM.style.minWidth = floor ? `${floor}px` : "";
  }
}

export function steppedWidth(): Extension {
  return ViewPlugin.fromClass(SteppedWidth);
}
