// The Folder Tools panel: identical files below a folder (Duplicates) and two folders side by
// side (Compare), with progress and Cancel while a scan runs.

import type { Bridge } from "../bridge";
import { trashQuestionText } from "../project_panel/project_panel";
import { readRecentItems } from "../recent/recent_panel";
import { el } from "../ui/dom";
import { VirtualList } from "../ui/virtual_list";
import { button, FolderPairView } from "./folder_pair_view";
import {
  canTrash,
  type ChangeKind,
  changeKinds,
  type CompareResult,
  counted,
  type DuplicatesResult,
  duplicateLines,
  filterChanges,
  type FolderChange,
  formatBytes,
  type FolderChoices,
  folderChoices,
  formatElapsed,
  joinPath,
  kindCounts,
  progressText,
  readCompareReply,
  readDuplicatesReply,
  readProgress,
  reclaimableBytes,
  wastedBytes,
  withoutPath,
} from "./folder_results";

export const cancelledText = "Folder scan cancelled.";
export const chooseFolderFirstText = "Choose a folder first.";

export interface FolderToolsHost {
  bridge: Bridge;
  // The project's folders, offered first.
  projectRoots(): readonly string[];
  openRows(reply: unknown): void;
  deleted(path: string): void;
}

type Tab = "duplicates" | "compare";

function folderName(path: string): string {
  return path.split("/").filter(Boolean).pop() ?? "/";
}

function reason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A folder choice: the project's roots, the folders chosen before and the recent folders, or
// Choose… for another.
class FolderField {
  readonly element: HTMLElement;
  readonly select: HTMLSelectElement;

  constructor(
    label: string,
    private readonly panel: FolderToolsPanel,
  ) {
    this.select = el("select", "folder-choice");
    this.select.setAttribute("aria-label", label);
    const choose = button("Choose\u2026", `Choose the ${label.toLowerCase()}`, () => void this.choose());
    this.element = el("label", "folder-field", [el("span", "folder-field-label", [label]), this.select, choose]);
  }

  get value(): string {
    return this.select.value;
  }

  fill(choices: FolderChoices): void {
    const kept = this.select.value;
    const groups = choices.map(({ label, folders }) => {
      const group = el("optgroup", "");
      group.label = label;
      group.append(...folders.map((path) => new Option(path, path)));
      return group;
    });
    this.select.replaceChildren(new Option("Choose a folder", ""), ...groups);
    this.select.value = choices.some(({ folders }) => folders.includes(kept)) ? kept : "";
  }

  private async choose(): Promise<void> {
    const chosen = await this.panel.chooseFolder();
    if (chosen === null) return;
    this.select.value = chosen;
  }
}

export class FolderToolsPanel {
  readonly element: HTMLElement;
  private tab: Tab = "duplicates";
  private readonly tabButtons: Record<Tab, HTMLButtonElement>;
  private readonly forms: Record<Tab, HTMLElement>;
  private readonly results: Record<Tab, HTMLElement>;
  private readonly duplicateFolder: FolderField;
  private readonly leftFolder: FolderField;
  private readonly rightFolder: FolderField;
  private readonly fields: FolderField[];
  private readonly chosen: string[] = [];
  private recent: string[] = [];
  private readonly progress: HTMLElement;
  private readonly progressLine: HTMLElement;
  private readonly progressBar: HTMLProgressElement;
  private readonly elapsed: HTMLElement;
  private readonly message: HTMLElement;
  private readonly confirm: HTMLElement;
  private readonly summary: HTMLElement;
  private readonly groupList = new VirtualList("duplicate-list", 30);
  private readonly counts: HTMLElement;
  private readonly filter: HTMLInputElement;
  private readonly kindFilter: HTMLSelectElement;
  private readonly changeList = new VirtualList("change-list", 28);
  private readonly pair: FolderPairView;
  private duplicates: DuplicatesResult | null = null;
  private comparison: CompareResult | null = null;
  private job: string | null = null;
  private startedAt = 0;
  private ticker: number | null = null;

  constructor(private readonly host: FolderToolsHost) {
    this.duplicateFolder = new FolderField("Folder", this);
    this.leftFolder = new FolderField("Left folder", this);
    this.rightFolder = new FolderField("Right folder", this);
    this.fields = [this.duplicateFolder, this.leftFolder, this.rightFolder];
    this.tabButtons = {
      duplicates: button("Duplicates", "Identical files below a folder", () => this.showTab("duplicates"), "folder-tab"),
      compare: button("Compare", "Added, removed and changed files of two folders", () => this.showTab("compare"), "folder-tab"),
    };
    this.forms = {
      duplicates: el("div", "folder-form", [
        this.duplicateFolder.element,
        button("Find Duplicates", "Scan the folder for identical files", () => void this.findDuplicates(), "prefs-button primary"),
      ]),
      compare: el("div", "folder-form", [
        this.leftFolder.element,
        this.rightFolder.element,
        button("Compare", "Compare the two folders", () => void this.compare(), "prefs-button primary"),
      ]),
    };
    this.progressLine = el("span", "folder-progress-text");
    this.progressBar = el("progress", "folder-progress-bar");
    this.elapsed = el("span", "folder-progress-elapsed");
    this.progress = el("div", "folder-progress", [
      this.progressLine,
      this.progressBar,
      this.elapsed,
      button("Cancel", "Stop the scan (Escape)", () => void this.cancel()),
    ]);
    this.progress.hidden = true;
    this.message = el("p", "folder-message");
    this.message.setAttribute("role", "status");
    this.confirm = el("div", "folder-confirm");
    this.confirm.hidden = true;
    this.summary = el("p", "folder-summary");
    this.counts = el("p", "folder-summary folder-counts");
    this.filter = el("input", "folder-filter");
    this.filter.placeholder = "Filter by path";
    this.filter.spellcheck = false;
    this.filter.addEventListener("input", () => this.renderChanges());
    this.kindFilter = el("select", "folder-kind-filter");
    this.kindFilter.setAttribute("aria-label", "Kind of change");
    this.kindFilter.append(new Option("All changes", ""), ...changeKinds.map((kind) => new Option(kind[0]!.toUpperCase() + kind.slice(1), kind)));
    this.kindFilter.addEventListener("change", () => this.renderChanges());
    this.pair = new FolderPairView(
      () => this.closePair(),
      () => void this.compareAgain(),
    );
    this.results = {
      duplicates: el("div", "folder-results", [this.summary, this.groupList.element]),
      compare: el("div", "folder-results", [
        this.counts,
        el("div", "prefs-row folder-filters", [this.filter, this.kindFilter]),
        this.changeList.element,
        this.pair.element,
      ]),
    };
    const dialog = el("div", "prefs-dialog folder-tools-dialog", [
      el("div", "folder-tools-head", [
        el("h1", "prefs-title", ["Folder Tools"]),
        el("div", "folder-tabs", [this.tabButtons.duplicates, this.tabButtons.compare]),
        button("Done", "Close the folder tools", () => this.close()),
      ]),
      this.forms.duplicates,
      this.forms.compare,
      this.progress,
      this.message,
      this.confirm,
      this.results.duplicates,
      this.results.compare,
    ]);
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-label", "Folder Tools");
    this.element = el("div", "prefs-overlay folder-tools-overlay", [dialog]);
    this.element.hidden = true;
    this.element.addEventListener("keydown", (event) => this.onKey(event));
    window.addEventListener("folder-tools-progress", (event) => this.onProgress((event as CustomEvent).detail));
    this.showTab("duplicates");
  }

  get isOpen(): boolean {
    return !this.element.hidden;
  }

  open(tab: Tab = this.tab): void {
    this.refreshFolders();
    void this.loadRecentFolders();
    this.showTab(tab);
    this.element.hidden = false;
    this.element.querySelector<HTMLElement>(".folder-tab.selected")?.focus();
  }

  close(): void {
    this.element.hidden = true;
  }

  toggle(): void {
    if (this.isOpen) this.close();
    else this.open();
  }

  async chooseFolder(): Promise<string | null> {
    try {
      const chosen = await this.host.bridge({ action: "openProject" });
      if (typeof chosen !== "string") return null;
      if (!this.chosen.includes(chosen)) this.chosen.unshift(chosen);
      this.refreshFolders();
      return chosen;
    } catch (error) {
      this.say(reason(error), true);
      return null;
    }
  }

  private refreshFolders(): void {
    const choices = folderChoices(this.host.projectRoots(), this.chosen, this.recent);
    for (const field of this.fields) field.fill(choices);
  }

  // The recent list may have changed since the last opening; without it the other choices stay.
  private async loadRecentFolders(): Promise<void> {
    try {
      const entries = readRecentItems(await this.host.bridge({ action: "recentItems" }));
      this.recent = entries.filter((entry) => entry.folder).map((entry) => entry.path);
    } catch {
      return;
    }
    this.refreshFolders();
  }

  private showTab(tab: Tab): void {
    this.tab = tab;
    for (const name of ["duplicates", "compare"] as const) {
      const shown = name === tab;
      this.tabButtons[name].classList.toggle("selected", shown);
      this.tabButtons[name].setAttribute("aria-selected", String(shown));
      this.forms[name].hidden = !shown;
      this.results[name].hidden = !shown;
    }
    this.confirm.hidden = true;
  }

  private onKey(event: KeyboardEvent): void {
    if (event.key !== "Escape") return;
    event.stopPropagation();
    event.preventDefault();
    if (this.job !== null) void this.cancel();
    else if (!this.confirm.hidden) this.confirm.hidden = true;
    else if (this.pair.isOpen) this.closePair();
    else this.close();
  }

  private say(text: string, error = false): void {
    this.message.textContent = text;
    this.message.classList.toggle("error", error);
  }

  // One job at a time from this panel; each gets a fresh id.
  private async run(request: Record<string, unknown>, action = "folderToolsScan"): Promise<unknown> {
    const job = crypto.randomUUID();
    this.job = job;
    this.startedAt = Date.now();
    this.say("");
    this.progressLine.textContent = "Starting\u2026";
    this.progressBar.removeAttribute("value");
    this.elapsed.textContent = formatElapsed(0);
    this.progress.hidden = false;
    this.ticker = window.setInterval(() => {
      this.elapsed.textContent = formatElapsed(Date.now() - this.startedAt);
    }, 500);
    try {
      return await this.host.bridge({ action, job, ...request });
    } finally {
      if (this.ticker !== null) window.clearInterval(this.ticker);
      this.ticker = null;
      this.job = null;
      this.progress.hidden = true;
    }
  }

  private onProgress(detail: unknown): void {
    const progress = readProgress(detail);
    if (!progress || progress.job !== this.job) return;
    this.progressLine.textContent = progressText(progress);
    if (progress.phase === "walking" || progress.bytesTotal === 0) this.progressBar.removeAttribute("value");
    else {
      this.progressBar.max = progress.bytesTotal;
      this.progressBar.value = Math.min(progress.bytesDone, progress.bytesTotal);
    }
  }

  private async cancel(): Promise<void> {
    const job = this.job;
    if (job === null) return;
    try {
      await this.host.bridge({ action: "folderToolsCancel", job });
      this.progressLine.textContent = "Cancelling\u2026";
    } catch (error) {
      this.say(reason(error), true);
    }
  }

  // A cancelled scan is a note, not an error.
  private failed(error: unknown): void {
    const text = reason(error);
    this.say(text, text !== cancelledText);
  }

  async findDuplicates(): Promise<void> {
    const root = this.duplicateFolder.value;
    if (this.job !== null) return;
    if (root === "") return this.say(chooseFolderFirstText, true);
    try {
      this.duplicates = readDuplicatesReply(await this.run({ roots: [root], mode: "duplicates" }));
      this.renderDuplicates(false);
    } catch (error) {
      this.failed(error);
    }
  }

  private renderDuplicates(keepScroll: boolean): void {
    const result = this.duplicates;
    if (!result) return;
    const groups = result.groups;
    this.summary.textContent =
      `${counted(result.files, "file")} \u00B7 ${counted(groups.length, "group")} \u00B7 ` +
      `${formatBytes(reclaimableBytes(groups))} reclaimable \u00B7 ${result.skipped} skipped \u00B7 ${result.unreadable} unreadable`;
    const lines = duplicateLines(groups);
    const widest = Math.max(1, ...groups.map(wastedBytes));
    this.groupList.show(
      lines.length,
      (index) => {
        const line = lines[index]!;
        const group = groups[line.group]!;
        if (line.kind === "group") {
          const bar = el("span", "wasted-bar");
          bar.style.width = `${Math.max(2, Math.round((wastedBytes(group) / widest) * 100))}%`;
          return el("div", "duplicate-group", [
            el("span", "duplicate-group-text", [
              `${group.paths.length} copies of ${formatBytes(group.size)} \u00B7 ${formatBytes(wastedBytes(group))} wasted`,
            ]),
            el("span", "wasted-track", [bar]),
          ]);
        }
        const path = joinPath(result.root, line.path);
        const trash = button("Move to Trash", "Move this copy to the Trash", () => this.confirmTrash(line.group, line.path));
        trash.disabled = !canTrash(group);
        if (trash.disabled) trash.title = "The last copy of a group stays";
        const row = el("div", "duplicate-path", [
          el("span", "duplicate-path-text", [line.path]),
          button("Open", "Open in the editor", () => void this.openFile(path)),
          button("Reveal", "Show in the file manager", () => void this.reveal(path)),
          trash,
        ]);
        row.title = path;
        return row;
      },
      keepScroll,
    );
  }

  private async openFile(path: string): Promise<void> {
    try {
      this.host.openRows(await this.host.bridge({ action: "openPaths", paths: [path] }));
      this.close();
    } catch (error) {
      this.say(reason(error), true);
    }
  }

  private async reveal(path: string): Promise<void> {
    try {
      await this.host.bridge({ action: "revealFile", path });
    } catch (error) {
      this.say(reason(error), true);
    }
  }

  private confirmTrash(groupIndex: number, relative: string): void {
    const result = this.duplicates;
    if (!result) return;
    const path = joinPath(result.root, relative);
    const name = relative.split("/").pop() ?? relative;
    this.confirm.replaceChildren(
      el("span", "folder-confirm-text", [trashQuestionText(name)]),
      button("Move to Trash", "Move the file to the Trash", () => void this.trash(groupIndex, relative, path), "prefs-button primary"),
      button("Cancel", "Keep the file", () => {
        this.confirm.hidden = true;
      }),
    );
    this.confirm.hidden = false;
    this.confirm.querySelector<HTMLElement>(".primary")?.focus();
  }

  private async trash(groupIndex: number, relative: string, path: string): Promise<void> {
    this.confirm.hidden = true;
    const result = this.duplicates;
    const group = result?.groups[groupIndex];
    if (!result || !group || !canTrash(group)) return;
    try {
      const reply = await this.host.bridge({ action: "deleteFile", path, mode: "trash" });
      if ((reply as { deleted?: unknown }).deleted === true) this.host.deleted(path);
      this.duplicates = { ...result, groups: withoutPath(result.groups, groupIndex, relative) };
      this.renderDuplicates(true);
      this.say(`Moved ${relative} to the Trash.`);
    } catch (error) {
      this.say(reason(error), true);
    }
  }

  async compare(): Promise<void> {
    const left = this.leftFolder.value;
    const right = this.rightFolder.value;
    if (this.job !== null) return;
    if (left === "" || right === "") return this.say(chooseFolderFirstText, true);
    await this.compareFolders(left, right);
  }

  private async compareFolders(left: string, right: string): Promise<void> {
    this.closePair();
    try {
      this.comparison = readCompareReply(await this.run({ roots: [left, right], mode: "compare" }));
      this.renderChanges();
    } catch (error) {
      this.failed(error);
    }
  }

  private async compareAgain(): Promise<void> {
    const shown = this.comparison;
    if (shown && this.job === null) await this.compareFolders(shown.left, shown.right);
  }

  private renderChanges(): void {
    const result = this.comparison;
    if (!result) return;
    const counts = kindCounts(result.changes);
    this.counts.textContent =
      `${counts.changed} changed \u00B7 ${counts.added} added \u00B7 ${counts.removed} removed \u00B7 ` +
      `${result.unchanged} unchanged \u00B7 ${result.unreadable} unreadable \u00B7 ${result.skipped} skipped`;
    const shown = filterChanges(result.changes, this.kindFilter.value as ChangeKind | "", this.filter.value);
    this.changeList.show(shown.length, (index) => this.changeRow(shown[index]!));
  }

  private changeRow(change: FolderChange): HTMLElement {
    const sizes =
      change.kind === "changed"
        ? `${formatBytes(change.leftSize ?? 0)} \u2192 ${formatBytes(change.rightSize ?? 0)}`
        : formatBytes((change.kind === "added" ? change.rightSize : change.leftSize) ?? 0);
    const parts = [el("span", `change-kind kind-${change.kind}`, [change.kind]), el("span", "change-path-text", [change.path]), el("span", "change-sizes", [sizes])];
    if (change.kind !== "changed") return el("div", "folder-change", parts);
    const row = el("button", "folder-change changed", parts);
    row.type = "button";
    row.title = `Compare ${change.path} side by side`;
    row.addEventListener("click", () => void this.openPair(change));
    return row;
  }

  private async openPair(change: FolderChange): Promise<void> {
    const result = this.comparison;
    if (!result || this.job !== null) return;
    this.changeList.element.hidden = true;
    this.pair.loading(change.path);
    try {
      const reply = (await this.run(
        {
          left: result.left,
          right: result.right,
          path: change.path,
          leftRevision: change.leftRevision ?? "",
          rightRevision: change.rightRevision ?? "",
        },
        "folderToolsReadPair",
      )) as { leftText?: unknown; rightText?: unknown };
      this.pair.show({
        path: change.path,
        leftLabel: folderName(result.left),
        rightLabel: folderName(result.right),
        leftText: typeof reply.leftText === "string" ? reply.leftText : "",
        rightText: typeof reply.rightText === "string" ? reply.rightText : "",
      });
    } catch (error) {
      this.pair.failed(change.path, reason(error));
    }
  }

  private closePair(): void {
    this.pair.close();
    this.changeList.element.hidden = false;
  }
}
