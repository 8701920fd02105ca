// The row of document tabs.

import type { DocumentTab } from "../tab_model";
import { el } from "./dom";

export interface TabBarActions {
  activate(id: string): void;
  close(id: string): void;
  add(): void;
}

export interface TabView {
  doc: DocumentTab;
  active: boolean;
  modified: boolean;
}

export class TabBar {
  readonly element: HTMLElement;
  private readonly list: HTMLElement;

  constructor(private readonly actions: TabBarActions) {
    this.list = el("div", "tab-list");
    this.list.setAttribute("role", "tablist");
    const add = el("button", "tab-add", ["+"]);
    add.type = "button";
    add.title = "New document (Ctrl+N)";
    add.addEventListener("click", () => actions.add());
    this.element = el("nav", "tab-bar", [this.list, add]);
    // A mouse wheel scrolls a row of tabs wider than the window.
    this.list.addEventListener(
      "wheel",
      (event) => {
        if (event.deltaY === 0 || this.list.scrollWidth <= this.list.clientWidth) return;
        this.list.scrollLeft += event.deltaY;
        event.preventDefault();
      },
      { passive: false },
    );
  }

  render(tabs: TabView[]): void {
    this.list.replaceChildren(...tabs.map((tab) => this.tabElement(tab)));
    this.list.querySelector(".tab.active")?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  private tabElement(tab: TabView): HTMLElement {
    const close = el("button", "tab-close", ["\u00D7"]);
    close.type = "button";
    close.title = "Close (Ctrl+W)";
    close.addEventListener("click", (event) => {
      event.stopPropagation();
      this.actions.close(tab.doc.id);
    });
    const label = el("span", "tab-label", [tab.doc.name]);
    const node = el("div", `tab${tab.active ? " active" : ""}${tab.modified ? " modified" : ""}`, [label, close]);
    node.setAttribute("role", "tab");
    node.setAttribute("aria-selected", String(tab.active));
    node.title = tab.doc.path ?? tab.doc.name;
    node.addEventListener("mousedown", (event) => {
      if (event.button === 1) {
        event.preventDefault();
        this.actions.close(tab.doc.id);
      }
    });
    node.addEventListener("click", () => this.actions.activate(tab.doc.id));
    return node;
  }
}
