// The row of document tabs: it scrolls when the tabs do not fit, and its last button lists
// every open tab.

import { tabLabels } from "../tab_names";
import type { DocumentTab } from "../tab_model";
import { el } from "./dom";
import type { MenuAnchor } from "./popup_menu";

export interface TabBarActions {
  activate(id: string): void;
  close(id: string): void;
  add(): void;
  list(anchor: MenuAnchor): void;
  // A right click on a tab.
  menu(id: string, anchor: MenuAnchor): void;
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
    const all = el("button", "tab-all", ["\u2304"]);
    all.type = "button";
    all.title = "All open documents";
    all.addEventListener("mousedown", (event) => event.preventDefault());
    all.addEventListener("click", () => {
      const box = all.getBoundingClientRect();
      actions.list({ x: box.right - 260, y: box.top, width: box.width, height: box.height });
    });
    this.element = el("nav", "tab-bar", [this.list, add, el("span", "tab-bar-spacer"), all]);
    // A mouse wheel scrolls a row of tabs wider than the window.
    this.list.addEventListener(
      "wheel",
      (event) => {
        const delta = event.deltaY !== 0 ? event.deltaY : event.deltaX;
        if (delta === 0 || this.list.scrollWidth <= this.list.clientWidth) return;
        this.list.scrollLeft += delta;
        event.preventDefault();
      },
      { passive: false },
    );
  }

  render(tabs: TabView[]): void {
    const labels = tabLabels(tabs.map((tab) => tab.doc));
    this.list.replaceChildren(...tabs.map((tab, index) => this.tabElement(tab, labels[index] ?? { name: tab.doc.name, folder: "" })));
    this.list.querySelector(".tab.active")?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  private tabElement(tab: TabView, label: { name: string; folder: string }): HTMLElement {
    const close = el("button", "tab-close", ["\u00D7"]);
    close.type = "button";
    close.title = "Close (Ctrl+W)";
    close.addEventListener("click", (event) => {
      event.stopPropagation();
      this.actions.close(tab.doc.id);
    });
    const text = el("span", "tab-label", [label.name]);
    if (label.folder) text.append(el("span", "tab-folder", [label.folder]));
    const node = el("div", `tab${tab.active ? " active" : ""}${tab.modified ? " modified" : ""}`, [text, close]);
    node.setAttribute("role", "tab");
    node.setAttribute("aria-selected", String(tab.active));
    node.dataset["id"] = tab.doc.id;
    node.title = tab.doc.path ?? tab.doc.name;
    node.addEventListener("mousedown", (event) => {
      if (event.button === 1) {
        event.preventDefault();
        this.actions.close(tab.doc.id);
      }
    });
    node.addEventListener("click", () => this.actions.activate(tab.doc.id));
    node.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      this.actions.menu(tab.doc.id, { x: event.clientX, y: event.clientY });
    });
    return node;
  }
}
