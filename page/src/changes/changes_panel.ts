// The Changes panel: each repository of the project with its branch and changed files; a row
// opens the file's comparison with the last commit.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import type { Comparison } from "./diff_pane";
import { badgeOf, type ChangeRow, readDiffReply, readStatusReply, type RepositoryChanges, relativeTo, rowLabel } from "./change_rows";

export const noTextComparisonText = "No text comparison for this file.";
export const noCommitsText = "No commits yet";
export const truncatedText = "Not every change is listed: this repository has too many.";
export const noChangesText = "No changes.";
export const noRepositoryText = "No Git repository holds the project or its open files.";

export interface ChangesHost {
  bridge: Bridge;
  // Where to look: the project's roots, then the open documents' files.
  roots: () => string[];
  compare: (comparison: Comparison) => void;
  note: (title: string, text: string) => void;
}

export class ChangesPanel {
  readonly element: HTMLElement;
  private readonly body: HTMLElement;
  private readonly toggle: HTMLButtonElement;
  private busy = false;
  private again = false;

  constructor(private readonly host: ChangesHost) {
    this.toggle = el("button", "changes-toggle", ["Changes"]);
    this.toggle.type = "button";
    this.toggle.title = "Show Git changes";
    this.toggle.addEventListener("click", () => this.setShown(!this.shown));
    const refresh = el("button", "changes-refresh", ["Refresh"]);
    refresh.type = "button";
    refresh.addEventListener("click", () => void this.refresh());
    this.body = el("div", "changes-body");
    const panel = el("div", "changes-content", [el("div", "changes-head", [el("span", "changes-title", ["Changes"]), refresh]), this.body]);
    this.element = el("aside", "changes-panel collapsed", [this.toggle, panel]);
  }

  get shown(): boolean {
    return !this.element.classList.contains("collapsed");
  }

  setShown(shown: boolean): void {
    this.element.classList.toggle("collapsed", !shown);
    this.toggle.title = shown ? "Hide Git changes" : "Show Git changes";
    if (shown) void this.refresh();
  }

  // Focus and saves refresh only a panel the user can see.
  refreshIfShown(): void {
    if (this.shown) void this.refresh();
  }

  // One status at a time; a refresh asked for meanwhile runs once the answer is in.
  async refresh(): Promise<void> {
    if (this.busy) {
      this.again = true;
      return;
    }
    this.busy = true;
    try {
      const reply = await this.host.bridge({ action: "gitStatus", roots: this.host.roots() });
      this.render(readStatusReply(reply));
    } catch (reason) {
      this.body.replaceChildren(el("div", "changes-error", [reason instanceof Error ? reason.message : String(reason)]));
    } finally {
      this.busy = false;
      if (this.again) {
        this.again = false;
        void this.refresh();
      }
    }
  }

  private render(repositories: RepositoryChanges[]): void {
    if (repositories.length === 0) {
      this.body.replaceChildren(el("div", "changes-empty", [noRepositoryText]));
      return;
    }
    this.body.replaceChildren(...repositories.map((repository) => this.section(repository)));
  }

  private section(repository: RepositoryChanges): HTMLElement {
    const folder = repository.root.split("/").filter(Boolean).pop() ?? "/";
    const head = el("div", "changes-repo-head", [
      el("span", "changes-repo-name", [folder]),
      el("span", "changes-branch", [repository.branch]),
    ]);
    head.title = repository.root;
    const parts: HTMLElement[] = [head];
    if (repository.base === "empty") parts.push(el("div", "changes-note", [noCommitsText]));
    if (repository.truncated) parts.push(el("div", "changes-note", [truncatedText]));
    if (repository.changes.length === 0) parts.push(el("div", "changes-empty", [noChangesText]));
    for (const row of repository.changes) parts.push(this.row(repository, row));
    return el("section", "changes-repo", parts);
  }

  private row(repository: RepositoryChanges, row: ChangeRow): HTMLElement {
    const button = el("button", `change-row kind-${row.kind}`, [
      el("span", "change-badge", [badgeOf(row.kind)]),
      el("span", "change-path", [rowLabel(repository.root, row)]),
    ]);
    button.type = "button";
    button.title = row.path;
    button.addEventListener("click", () => void this.open(repository.root, row));
    return button;
  }

  private async open(root: string, row: ChangeRow): Promise<void> {
    const title = relativeTo(root, row.path);
    try {
      const pair = readDiffReply(await this.host.bridge({ action: "gitDiff", root, path: row.path }));
      if (pair === null) this.host.note(title, noTextComparisonText);
      else this.host.compare({ title, ...pair, beforeLabel: "Last commit", afterLabel: "Working file" });
    } catch (reason) {
      this.host.note(title, reason instanceof Error ? reason.message : String(reason));
    }
  }
}
