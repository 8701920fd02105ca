// The handwriting pad: one line written by mouse, pen or touch in bold strokes, read after a
// pause; the text can be corrected before Insert puts it into the document at the cursor.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { OverlayPanel, panelButton as button } from "../ui/overlay_panel";
import { RecognitionSchedule, pngBase64, recognizeHandwriting } from "./recognition_schedule";

// Within the native side's limit of 2048 x 1024 pixels.
export const padWidth = 1600;
export const padHeight = 240;
const strokeWidth = 12;
export const padHint = "Write in separate print letters (English)";

export interface PadTarget {
  // False when there is no document to insert into.
  insert(text: string): boolean;
}

export class HandwritingPad extends OverlayPanel {
  private readonly canvas: HTMLCanvasElement;
  private readonly result: HTMLInputElement;
  private readonly status: HTMLElement;
  private readonly insertButton: HTMLButtonElement;
  private readonly schedule: RecognitionSchedule;
  private drawn = false;
  private pointer: number | null = null;

  constructor(
    bridge: Bridge,
    private readonly target: PadTarget,
  ) {
    super("Handwriting", { name: "handwriting" });
    this.canvas = el("canvas", "handwriting-canvas");
    this.canvas.width = padWidth;
    this.canvas.height = padHeight;
    this.canvas.setAttribute("aria-label", padHint);
    this.canvas.tabIndex = 0; // so Escape reaches the panel once it opens
    this.canvas.addEventListener("pointerdown", (event) => this.down(event));
    this.canvas.addEventListener("pointermove", (event) => this.move(event));
    this.canvas.addEventListener("pointerup", (event) => this.up(event));
    this.canvas.addEventListener("pointercancel", (event) => this.up(event));
    this.result = el("input", "handwriting-result");
    this.result.placeholder = "Recognised text";
    this.result.spellcheck = false;
    this.result.addEventListener("input", () => this.updateInsert());
    this.result.addEventListener("keydown", (event) => {
      if (event.key === "Enter") this.insert();
    });
    this.status = el("p", "snippet-message handwriting-status");
    this.status.setAttribute("role", "status");
    const clear = button("prefs-button", "Clear");
    clear.addEventListener("click", () => this.clear());
    this.insertButton = button("prefs-button", "Insert");
    this.insertButton.addEventListener("click", () => this.insert());
    this.schedule = new RecognitionSchedule({
      snapshot: () => (this.drawn ? pngBase64(this.canvas.toDataURL("image/png")) : null),
      recognize: (png) => recognizeHandwriting(bridge, png),
      recognized: (text) => {
        this.result.value = text;
        this.status.textContent = text === "" ? "No text was recognised. Try writing larger." : "";
        this.updateInsert();
      },
      failed: (message) => {
        this.status.textContent = message;
      },
      busy: (busy) => {
        this.element.querySelector(".handwriting-dialog")?.setAttribute("aria-busy", String(busy));
        if (busy) this.status.textContent = "Recognising\u2026";
      },
    });
    this.fill(
      el("p", "prefs-note handwriting-hint", [padHint]),
      this.canvas,
      el("div", "prefs-row handwriting-row", [this.result, clear, this.insertButton]),
      this.status,
    );
    this.updateInsert();
  }

  protected opened(): void {
    this.canvas.focus();
  }

  clear(): void {
    this.schedule.cleared();
    this.canvas.getContext("2d")?.clearRect(0, 0, padWidth, padHeight);
    this.drawn = false;
    this.result.value = "";
    this.status.textContent = "";
    this.updateInsert();
  }

  private insert(): void {
    const text = this.result.value;
    if (text === "" || !this.target.insert(text)) return;
    this.clear();
    this.close();
  }

  private updateInsert(): void {
    this.insertButton.disabled = this.result.value === "";
  }

  // The pointer's place in canvas pixels, whatever size the canvas is shown at.
  private place(event: PointerEvent): [number, number] {
    const box = this.canvas.getBoundingClientRect();
    const x = ((event.clientX - box.left) * padWidth) / (box.width || padWidth);
    const y = ((event.clientY - box.top) * padHeight) / (box.height || padHeight);
    return [x, y];
  }

  private down(event: PointerEvent): void {
    if (this.pointer !== null || (event.pointerType === "mouse" && event.button !== 0)) return;
    const context = this.canvas.getContext("2d");
    if (!context) return;
    event.preventDefault();
    this.pointer = event.pointerId;
    this.canvas.setPointerCapture?.(event.pointerId);
    this.schedule.strokeStarted();
    context.lineWidth = strokeWidth;
    context.lineCap = "round";
    context.lineJoin = "round";
    context.strokeStyle = "#000";
    const [x, y] = this.place(event);
    context.beginPath();
    context.moveTo(x, y);
    // A dot is a stroke too.
    context.lineTo(x + 0.1, y);
    context.stroke();
    this.drawn = true;
  }

  private move(event: PointerEvent): void {
    if (event.pointerId !== this.pointer) return;
    const context = this.canvas.getContext("2d");
    if (!context) return;
    const events = event.getCoalescedEvents?.() ?? [];
    for (const each of events.length > 0 ? events : [event]) {
      const [x, y] = this.place(each);
      context.lineTo(x, y);
    }
    context.stroke();
  }

  private up(event: PointerEvent): void {
    if (event.pointerId !== this.pointer) return;
    this.move(event);
    this.pointer = null;
    this.schedule.strokeEnded();
  }
}
