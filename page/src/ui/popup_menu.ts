// The page's one pop-up menu: context menu, status-line pickers, the tab list. It always opens
// inside the window, above its anchor when there is no room below.

import { el } from "./dom";

export type MenuEntry =
  | { label: string; run: () => void; shortcut?: string; checked?: boolean; disabled?: boolean; detail?: string }
  | "separator";

export interface MenuAnchor {
  // A point (a right click) or a rectangle (a button) in viewport pixels.
  x: number;
  y: number;
  width?: number;
  height?: number;
}

const edge = 4;

// Inside shadow roots too: the editor's text is in one, and focusing its host gives the
// keyboard to nothing.
function focusedElement(): Element | null {
  let active = document.activeElement;
  while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
  return active;
}

export class PopupMenu {
  private current: { element: HTMLElement; restore: Element | null; cleanup: () => void } | null = null;

  get isOpen(): boolean {
    return this.current !== null;
  }

  open(entries: MenuEntry[], anchor: MenuAnchor, title = ""): void {
    this.close();
    const items: HTMLElement[] = [];
    const element = el("div", "popup-menu");
    element.setAttribute("role", "menu");
    if (title) element.setAttribute("aria-label", title);
    for (const entry of entries) {
      if (entry === "separator") {
        element.append(el("div", "popup-separator"));
        continue;
      }
      const item = el("div", `popup-item${entry.checked ? " checked" : ""}${entry.disabled ? " disabled" : ""}`, [
        el("span", "popup-check", [entry.checked ? "\u2713" : ""]),
        el("span", "popup-label", [entry.label]),
        el("span", "popup-detail", [entry.detail ?? ""]),
        el("span", "popup-shortcut", [entry.shortcut ?? ""]),
      ]);
      item.setAttribute("role", entry.checked === undefined ? "menuitem" : "menuitemradio");
      if (entry.checked !== undefined) item.setAttribute("aria-checked", String(entry.checked));
      item.tabIndex = -1;
      if (!entry.disabled) {
        // On mousedown, so the editor keeps its focus and selection for the command.
        item.addEventListener("mousedown", (event) => {
          event.preventDefault();
          if (event.button !== 0) return;
          this.close();
          entry.run();
        });
        item.addEventListener("mouseenter", () => item.focus({ preventScroll: true }));
        items.push(item);
      }
      element.append(item);
    }
    document.body.append(element);
    this.place(element, anchor);

    const onKey = (event: KeyboardEvent) => {
      const at = items.indexOf(document.activeElement as HTMLElement);
      if (event.key === "Escape") this.close();
      else if (event.key === "ArrowDown") items[(at + 1) % items.length]?.focus();
      else if (event.key === "ArrowUp") items[(at - 1 + items.length) % items.length]?.focus();
      else if (event.key === "Enter" || event.key === " ") {
        if (at >= 0) items[at]?.dispatchEvent(new MouseEvent("mousedown", { button: 0, cancelable: true }));
      } else if (event.key !== "Tab") return;
      event.preventDefault();
      event.stopPropagation();
    };
    const onOutside = (event: MouseEvent) => {
      if (!element.contains(event.target as Node)) this.close();
    };
    const onBlur = () => this.close();
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("mousedown", onOutside, true);
    window.addEventListener("blur", onBlur);
    window.addEventListener("resize", onBlur);
    this.current = {
      element,
      restore: focusedElement(),
      cleanup: () => {
        document.removeEventListener("keydown", onKey, true);
        document.removeEventListener("mousedown", onOutside, true);
        window.removeEventListener("blur", onBlur);
        window.removeEventListener("resize", onBlur);
      },
    };
    const checked = items.find((item) => item.classList.contains("checked"));
    (checked ?? element).focus({ preventScroll: true });
    checked?.scrollIntoView({ block: "nearest" });
  }

  close(): void {
    const current = this.current;
    if (!current) return;
    this.current = null;
    current.cleanup();
    current.element.remove();
    if (current.restore instanceof HTMLElement) current.restore.focus({ preventScroll: true });
  }

  // Below the anchor when it fits, else above it, else wherever there is most room, scrolled.
  private place(element: HTMLElement, anchor: MenuAnchor): void {
    element.tabIndex = -1;
    const viewWidth = window.innerWidth;
    const viewHeight = window.innerHeight;
    const top = anchor.y;
    const bottom = anchor.y + (anchor.height ?? 0);
    const below = viewHeight - bottom - edge;
    const above = top - edge;
    const natural = element.offsetHeight;
    const height = Math.min(natural, Math.max(below, above));
    element.style.maxHeight = `${height}px`;
    const y = natural <= below || below >= above ? bottom : top - height;
    const width = element.offsetWidth;
    const x = Math.max(edge, Math.min(anchor.x, viewWidth - width - edge));
    element.style.left = `${x}px`;
    element.style.top = `${Math.max(edge, y)}px`;
  }
}
