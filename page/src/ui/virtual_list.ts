// A list of many fixed-height rows that builds only the rows in view (and a few around them).

import { el } from "./dom";

const overscan = 8;

export class VirtualList {
  readonly element: HTMLElement;
  private readonly spacer: HTMLElement;
  private readonly window: HTMLElement;
  private count = 0;
  private render: (index: number) => HTMLElement = () => el("div", "");
  private drawn = { from: -1, to: -1 };

  constructor(
    className: string,
    private readonly rowHeight: number,
  ) {
    this.window = el("div", "virtual-window");
    this.spacer = el("div", "virtual-spacer", [this.window]);
    this.element = el("div", `virtual-list ${className}`, [this.spacer]);
    this.element.addEventListener("scroll", () => this.draw(false));
    new ResizeObserver(() => this.draw(false)).observe(this.element);
  }

  // New rows: the list scrolls back to the top unless keepScroll.
  show(count: number, render: (index: number) => HTMLElement, keepScroll = false): void {
    this.count = count;
    this.render = render;
    this.spacer.style.height = `${count * this.rowHeight}px`;
    if (!keepScroll) this.element.scrollTop = 0;
    this.draw(true);
  }

  private draw(force: boolean): void {
    const top = this.element.scrollTop;
    const visible = Math.ceil((this.element.clientHeight || 400) / this.rowHeight);
    const from = Math.max(0, Math.floor(top / this.rowHeight) - overscan);
    const to = Math.min(this.count, from + visible + 2 * overscan);
    if (!force && from === this.drawn.from && to === this.drawn.to) return;
    this.drawn = { from, to };
    this.window.style.transform = `translateY(${from * this.rowHeight}px)`;
    const rows: HTMLElement[] = [];
    for (let index = from; index < to; index += 1) {
      const row = this.render(index);
      row.style.height = `${this.rowHeight}px`;
      rows.push(row);
    }
    this.window.replaceChildren(...rows);
  }
}
