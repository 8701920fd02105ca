// The project panel beside the editor: the folder tree, opened one folder at a time, with
// rename in place, delete to the Trash, reveal, and workspace files.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import type { MessageChoice, MessageKind } from "../ui/message_bar";
import { readEntries, type TreeNode, TreeModel } from "./tree_model";
import {
  invalidWorkspaceFileText,
  missingDocumentsText,
  readWorkspaceText,
  type WorkspaceDocument,
  type WorkspaceSetup,
  workspaceText,
} from "./workspace_text";

// What the panel needs of the rest of the page.
export interface ProjectPanelHost {
  bridge: Bridge;
  // Opens document rows as "open" answers them.
  openRows(reply: unknown): void;
  openDocuments(): WorkspaceDocument[];
  renamed(oldPath: string, path: string, name: string, revision: string | null): void;
  deleted(path: string): void;
  message(kind: MessageKind, text: string, choices?: MessageChoice[]): void;
  hideMessage(): void;
  projectChanged(name: string | null): void;
  // Folders the window now has as its project.
  foldersOpened?(paths: string[]): void;
}

export function trashQuestionText(name: string): string {
  return `Move \u201C${name}\u201D to the Trash?`;
}

function stringField(value: unknown, key: string): string | null {
  if (typeof value !== "object" || value === null) return null;
  const field = (value as Record<string, unknown>)[key];
  return typeof field === "string" ? field : null;
}

function button(label: string, title: string, run: () => void): HTMLButtonElement {
  const node = el("button", "panel-button", [label]);
  node.type = "button";
  node.title = title;
  node.addEventListener("click", run);
  return node;
}

export class ProjectPanel {
  readonly element: HTMLElement;
  private readonly tree = new TreeModel();
  private readonly list: HTMLElement;
  private readonly heading: HTMLElement;
  private readonly actions: HTMLElement;
  private roots: string[] = [];
  private renaming: string | null = null;

  constructor(private readonly host: ProjectPanelHost) {
    this.heading = el("div", "panel-heading", ["No Folder Open"]);
    const openFolder = button("Open Folder\u2026", "Open a project folder", () => void this.chooseFolder());
    const openWorkspace = button("Open Workspace\u2026", "Open a workspace file", () => void this.openWorkspace());
    const saveWorkspace = button("Save Workspace\u2026", "Save the folders and open files", () => void this.saveWorkspace());
    this.actions = el("div", "panel-row-actions", [
      button("Rename", "Rename the selected file (F2)", () => this.startRename()),
      button("Reveal", "Show the selected item in the file manager", () => void this.reveal()),
      button("Delete", "Move the selected file to the Trash (Delete)", () => this.confirmDelete()),
    ]);
    this.list = el("ul", "project-tree");
    this.list.tabIndex = 0;
    this.list.setAttribute("role", "tree");
    this.list.setAttribute("aria-label", "Project files");
    this.list.addEventListener("keydown", (event) => this.onKey(event));
    this.element = el("aside", "project-panel", [
      el("div", "panel-header", [this.heading, el("div", "panel-actions", [openFolder, openWorkspace, saveWorkspace])]),
      this.actions,
      this.list,
    ]);
    this.render();
  }

  get projectRoots(): readonly string[] {
    return this.roots;
  }

  private report(reason: unknown): void {
    this.host.message("error", reason instanceof Error ? reason.message : String(reason));
  }

  async chooseFolder(): Promise<void> {
    try {
      const chosen = await this.host.bridge({ action: "openProject" });
      if (typeof chosen === "string") await this.openFolders([chosen]);
    } catch (reason) {
      this.report(reason);
    }
  }

  // Sets the window's project; the roots are shown as open folders.
  async openFolders(paths: string[]): Promise<boolean> {
    try {
      const reply = await this.host.bridge({ action: "projectSet", paths });
      const rows = (reply as { roots?: unknown }).roots;
      const roots = readEntries(Array.isArray(rows) ? rows.map((row) => ({ ...row, directory: true })) : []);
      this.roots = roots.map((root) => root.path);
      this.tree.setRoots(roots);
      this.heading.textContent = stringField(reply, "name") ?? "Project";
      this.host.projectChanged(stringField(reply, "name"));
      for (const node of this.tree.roots) await this.expand(node);
      this.host.foldersOpened?.(paths);
      this.render();
      return true;
    } catch (reason) {
      this.report(reason);
      return false;
    }
  }

  private async expand(node: TreeNode): Promise<void> {
    const reply = await this.host.bridge({ action: "projectList", path: node.entry.path });
    this.tree.setChildren(node, readEntries(reply));
    node.expanded = true;
  }

  private async toggle(node: TreeNode): Promise<void> {
    if (node.expanded) {
      node.expanded = false;
      this.render();
      return;
    }
    try {
      await this.expand(node);
    } catch (reason) {
      this.report(reason);
    }
    this.render();
  }

  private async openFile(node: TreeNode): Promise<void> {
    try {
      const row = await this.host.bridge({ action: "projectRead", path: node.entry.path });
      this.host.openRows([row]);
    } catch (reason) {
      this.host.message("error", `${node.entry.name}: ${reason instanceof Error ? reason.message : String(reason)}`);
    }
  }

  private activate(node: TreeNode): void {
    this.select(node);
    if (node.entry.directory) void this.toggle(node);
    else void this.openFile(node);
  }

  private select(node: TreeNode | null): void {
    if (!node) return;
    this.tree.selected = node.entry.path;
    this.render();
    this.list.querySelector<HTMLElement>(".tree-row.selected")?.scrollIntoView({ block: "nearest" });
  }

  private selectedNode(): TreeNode | null {
    return this.tree.selected === null ? null : this.tree.find(this.tree.selected);
  }

  private onKey(event: KeyboardEvent): void {
    if (this.renaming !== null) return;
    const node = this.selectedNode();
    const handled = (() => {
      switch (event.key) {
        case "ArrowDown":
          this.select(this.tree.neighbour(1));
          return true;
        case "ArrowUp":
          this.select(this.tree.neighbour(-1));
          return true;
        case "Home":
          this.select(this.tree.visible()[0]?.node ?? null);
          return true;
        case "End":
          this.select(this.tree.visible().at(-1)?.node ?? null);
          return true;
        case "ArrowRight":
          if (node?.entry.directory && !node.expanded) void this.toggle(node);
          else if (node?.expanded) this.select(this.tree.neighbour(1));
          return true;
        case "ArrowLeft":
          if (node?.expanded) void this.toggle(node);
          else if (node) this.select(this.tree.parentOf(node));
          return true;
        case "Enter":
          if (node) this.activate(node);
          return true;
        case "F2":
          this.startRename();
          return true;
        case "Delete":
          this.confirmDelete();
          return true;
        default:
          return false;
      }
    })();
    if (handled) {
      event.preventDefault();
      event.stopPropagation();
    }
  }

  private startRename(): void {
    const node = this.selectedNode();
    if (!node || node.entry.directory || node.depth === 0) return;
    this.renaming = node.entry.path;
    this.render();
  }

  private async finishRename(node: TreeNode, name: string): Promise<void> {
    const oldPath = node.entry.path;
    this.renaming = null;
    if (name === node.entry.name) {
      this.render();
      this.list.focus();
      return;
    }
    try {
      const reply = await this.host.bridge({ action: "renameFile", path: oldPath, name });
      const path = stringField(reply, "path") ?? oldPath;
      const newName = stringField(reply, "name") ?? name;
      this.tree.rename(oldPath, { name: newName, path, directory: false });
      this.host.renamed(oldPath, path, newName, stringField(reply, "revision"));
      this.host.hideMessage();
    } catch (reason) {
      this.report(reason);
    }
    this.render();
    this.list.focus();
  }

  private confirmDelete(): void {
    const node = this.selectedNode();
    if (!node || node.entry.directory) return;
    this.host.message("warning", trashQuestionText(node.entry.name), [
      { label: "Move to Trash", primary: true, run: () => void this.delete(node) },
      { label: "Cancel", run: () => this.list.focus() },
    ]);
  }

  private async delete(node: TreeNode): Promise<void> {
    try {
      const reply = await this.host.bridge({ action: "deleteFile", path: node.entry.path, mode: "trash" });
      this.tree.remove(node.entry.path);
      if ((reply as { deleted?: unknown }).deleted === true) this.host.deleted(node.entry.path);
      this.host.hideMessage();
    } catch (reason) {
      this.report(reason);
    }
    this.render();
    this.list.focus();
  }

  private async reveal(): Promise<void> {
    const node = this.selectedNode() ?? this.tree.roots[0] ?? null;
    if (!node) return;
    try {
      await this.host.bridge({ action: "revealFile", path: node.entry.path });
    } catch (reason) {
      this.report(reason);
    }
  }

  async saveWorkspace(): Promise<void> {
    if (this.roots.length === 0) {
      this.host.message("info", "Open a project folder first.");
      return;
    }
    try {
      const text = workspaceText(this.roots, this.host.openDocuments());
      await this.host.bridge({ action: "saveWorkspace", workspace: text });
    } catch (reason) {
      this.report(reason);
    }
  }

  async openWorkspace(): Promise<void> {
    try {
      const text = await this.host.bridge({ action: "openWorkspace" });
      if (typeof text !== "string") return;
      const setup = readWorkspaceText(text);
      if (!setup) {
        this.host.message("error", invalidWorkspaceFileText);
        return;
      }
      if (setup.portable) return await this.openPortable(setup, setup.portable);
      if (!(await this.openFolders(setup.folders))) return;
      if (setup.documents.length > 0)
        this.host.openRows(await this.host.bridge({ action: "openPaths", paths: setup.documents }));
    } catch (reason) {
      this.report(reason);
    }
  }

  // Opens the folders and documents found on this machine, and names the documents that were
  // not found (or no longer hold the recorded text).
  private async openPortable(setup: WorkspaceSetup, portable: NonNullable<WorkspaceSetup["portable"]>): Promise<void> {
    const reply = (await this.host.bridge({
      action: "resolvePortableWorkspace",
      roots: setup.folders,
      documents: portable.documents,
      breakpointFiles: portable.breakpointFiles,
    })) as { roots?: unknown; paths?: unknown } | null;
    const found = (list: unknown): (string | null)[] =>
      Array.isArray(list) ? list.map((item) => (typeof item === "string" ? item : null)) : [];
    const roots = found(reply?.roots).filter((root): root is string => root !== null);
    const paths = found(reply?.paths);
    if (roots.length > 0 && !(await this.openFolders(roots))) return;
    const opened = paths.filter((path): path is string => path !== null);
    if (opened.length > 0) this.host.openRows(await this.host.bridge({ action: "openPaths", paths: opened }));
    const missing = portable.documents.flatMap((entry, index) => {
      if (paths[index]) return [];
      const relative = (entry as { relativePath?: unknown } | null)?.relativePath;
      return [typeof relative === "string" ? relative : `#${index + 1}`];
    });
    if (missing.length > 0) this.host.message("warning", missingDocumentsText(missing));
  }

  private render(): void {
    const rows = this.tree.visible();
    this.actions.hidden = rows.length === 0;
    const items = rows.map(({ node, depth }) => {
      const path = node.entry.path;
      const item = el("li", "tree-row");
      item.setAttribute("role", "treeitem");
      item.setAttribute("aria-level", String(depth + 1));
      item.dataset["path"] = path;
      item.style.paddingLeft = `${8 + depth * 14}px`;
      if (path === this.tree.selected) {
        item.classList.add("selected");
        item.setAttribute("aria-selected", "true");
      }
      if (node.entry.directory) {
        item.classList.add("folder");
        item.setAttribute("aria-expanded", String(node.expanded));
      }
      const twisty = el("span", "tree-twisty", [node.entry.directory ? (node.expanded ? "\u25BE" : "\u25B8") : ""]);
      if (this.renaming === path) {
        const input = el("input", "tree-rename");
        input.value = node.entry.name;
        input.setAttribute("aria-label", "New name");
        let done = false;
        const finish = (commit: boolean): void => {
          if (done) return;
          done = true;
          if (commit) void this.finishRename(node, input.value);
          else {
            this.renaming = null;
            this.render();
            this.list.focus();
          }
        };
        input.addEventListener("keydown", (event) => {
          event.stopPropagation();
          if (event.key === "Enter") finish(true);
          else if (event.key === "Escape") finish(false);
        });
        input.addEventListener("blur", () => finish(false));
        item.append(twisty, input);
        queueMicrotask(() => {
          input.focus();
          const dot = input.value.lastIndexOf(".");
          input.setSelectionRange(0, dot > 0 ? dot : input.value.length);
        });
      } else {
        item.append(twisty, el("span", "tree-label", [node.entry.name]));
        item.addEventListener("click", () => this.activate(node));
      }
      return item;
    });
    this.list.replaceChildren(...items);
  }
}
