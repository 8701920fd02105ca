// The full list of recent files and folders: a filter field over two lists. Up and Down move
// through what the filter leaves, Enter opens, Escape closes.

import type { Bridge } from "../bridge";
import { Dialog, textInput } from "../ui/dialog";
import { el } from "../ui/dom";

export interface RecentEntry {
  path: string;
  folder: boolean;
}

// The reply of recentItems; anything else reads as empty lists.
export function readRecentItems(reply: unknown): RecentEntry[] {
  const lists = typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>) : {};
  const strings = (value: unknown) => (Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : []);
  return [
    ...strings(lists.recentFiles).map((path) => ({ path, folder: false })),
    ...strings(lists.recentFolders).map((path) => ({ path, folder: true })),
  ];
}

// Every word of the filter is in the path, ignoring case.
export function filterRecent(entries: readonly RecentEntry[], filter: string): RecentEntry[] {
  const words = filter.toLowerCase().split(/\s+/).filter((word) => word !== "");
  return entries.filter((entry) => words.every((word) => entry.path.toLowerCase().includes(word)));
}

function nameOf(path: string): string {
  const parts = path.split("/").filter((part) => part !== "");
  return parts[parts.length - 1] ?? path;
}

export interface RecentPanelHost {
  bridge: Bridge;
  openFiles(paths: string[]): void;
  openFolders(paths: string[]): void;
}

export const noRecentText = "No recent files or folders.";

export class RecentPanel {
  private dialog: Dialog | null = null;
  private entries: RecentEntry[] = [];
  private shown: RecentEntry[] = [];
  private selected = 0;
  private readonly filter = textInput("text", "Filter");
  private readonly list = el("ul", "recent-list");

  constructor(private readonly host: RecentPanelHost) {
    this.filter.addEventListener("input", () => {
      this.selected = 0;
      this.render();
    });
    this.filter.addEventListener("keydown", (event) => {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        this.selected = Math.max(0, Math.min(this.shown.length - 1, this.selected + step));
        this.render();
      } else if (event.key === "Enter") {
        event.preventDefault();
        const entry = this.shown[this.selected];
        if (entry) this.choose(entry);
      }
    });
  }

  async open(): Promise<void> {
    if (!this.dialog) {
      const dialog = new Dialog("Recent Files and Folders", "recent-dialog");
      dialog.body.append(this.filter, this.list);
      dialog.setButtons([{ label: "Close", run: () => this.close() }]);
      const close = dialog.close.bind(dialog);
      dialog.close = () => {
        close();
        this.dialog = null;
      };
      this.dialog = dialog;
      this.filter.value = "";
      dialog.open();
    }
    this.filter.focus();
    try {
      this.entries = readRecentItems(await this.host.bridge({ action: "recentItems" }));
    } catch (reason) {
      this.dialog?.showError(reason instanceof Error ? reason.message : String(reason));
    }
    this.selected = 0;
    this.render();
  }

  close(): void {
    this.dialog?.close();
  }

  private choose(entry: RecentEntry): void {
    this.close();
    if (entry.folder) this.host.openFolders([entry.path]);
    else this.host.openFiles([entry.path]);
  }

  private render(): void {
    this.shown = filterRecent(this.entries, this.filter.value);
    if (this.shown.length === 0) {
      this.list.replaceChildren(el("li", "recent-empty", [noRecentText]));
      return;
    }
    this.list.replaceChildren(
      ...this.shown.map((entry, index) => {
        const row = el("li", "recent-row", [
          el("span", "recent-name", [nameOf(entry.path)]),
          el("span", "recent-kind", [entry.folder ? "Folder" : "File"]),
          el("span", "recent-path", [entry.path]),
        ]);
        row.setAttribute("aria-selected", String(index === this.selected));
        row.addEventListener("mousedown", (event) => event.preventDefault());
        row.addEventListener("click", () => this.choose(entry));
        return row;
      }),
    );
    this.list.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: "nearest" });
  }
}
