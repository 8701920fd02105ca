// The usage meter at the right of the status line: polled every 2 s while the window is
// visible, with a sparkline of the last minute's CPU share on hover.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { pushSample, readUsage, sparklinePoints, usageText } from "./usage_format";

export const pollSeconds = 2;
const svgNS = "http://www.w3.org/2000/svg";
const sparkWidth = 180;
const sparkHeight = 40;

export class UsageMeter {
  readonly element: HTMLElement;
  private readonly text: HTMLElement;
  private readonly line: SVGPolylineElement;
  private readonly caption: HTMLElement;
  private history: number[] = [];
  private timer: ReturnType<typeof setInterval> | null = null;
  private polling = false;

  constructor(private readonly bridge: Bridge) {
    this.text = el("span", "usage-text");
    const chart = document.createElementNS(svgNS, "svg");
    chart.setAttribute("class", "usage-chart");
    chart.setAttribute("width", String(sparkWidth));
    chart.setAttribute("height", String(sparkHeight));
    chart.setAttribute("viewBox", `0 0 ${sparkWidth} ${sparkHeight}`);
    this.line = document.createElementNS(svgNS, "polyline");
    this.line.setAttribute("class", "usage-line");
    chart.append(this.line);
    this.caption = el("span", "usage-caption");
    const popup = el("span", "usage-popup", [chart, this.caption]);
    this.element = el("span", "status-item usage-meter", [this.text, popup]);
    this.element.title = "Glyphwick++\u2019s own CPU and memory use";
    this.element.hidden = true;
    document.addEventListener("visibilitychange", () => this.follow());
  }

  start(): void {
    this.follow();
  }

  private follow(): void {
    const visible = document.visibilityState === "visible";
    if (visible && this.timer === null) {
      void this.poll();
      this.timer = setInterval(() => void this.poll(), pollSeconds * 1000);
    } else if (!visible && this.timer !== null) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }

  private async poll(): Promise<void> {
    if (this.polling) return;
    this.polling = true;
    try {
      this.show(readUsage(await this.bridge({ action: "processUsage" })));
    } catch {
      // A native side without the meter: the status line simply has no usage.
      this.element.hidden = true;
    } finally {
      this.polling = false;
    }
  }

  private show(usage: ReturnType<typeof readUsage>): void {
    const text = usageText(usage);
    this.element.hidden = text === "";
    this.text.textContent = text;
    if (usage.cpuPercent !== undefined) this.history = pushSample(this.history, usage.cpuPercent);
    this.line.setAttribute("points", sparklinePoints(this.history, sparkWidth, sparkHeight));
    this.caption.textContent =
      this.history.length > 0 ? `CPU over the last ${this.history.length * pollSeconds} s` : "Measuring\u2026";
  }
}
