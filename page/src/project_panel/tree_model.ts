// The project tree: folders are listed when first opened, so a huge project opens at once.

export interface ProjectEntry {
  name: string;
  path: string;
  directory: boolean;
}

export interface TreeNode {
  entry: ProjectEntry;
  depth: number;
  expanded: boolean;
  // null until the folder has been listed.
  children: TreeNode[] | null;
}

export interface VisibleRow {
  node: TreeNode;
  depth: number;
}

// Rows of a "projectList" reply; anything else lists nothing.
export function readEntries(reply: unknown): ProjectEntry[] {
  if (!Array.isArray(reply)) return [];
  const entries: ProjectEntry[] = [];
  for (const row of reply) {
    if (typeof row !== "object" || row === null) continue;
    const { name, path, directory } = row as Record<string, unknown>;
    if (typeof name === "string" && typeof path === "string" && typeof directory === "boolean")
      entries.push({ name, path, directory });
  }
  return entries;
}

export function parentPath(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash <= 0 ? "/" : path.slice(0, slash);
}

export class TreeModel {
  private top: TreeNode[] = [];
  selected: string | null = null;

  get roots(): readonly TreeNode[] {
    return this.top;
  }

  setRoots(entries: ProjectEntry[]): void {
    this.top = entries.map((entry) => ({ entry, depth: 0, expanded: false, children: null }));
    this.selected = null;
  }

  find(path: string): TreeNode | null {
    const walk = (nodes: readonly TreeNode[]): TreeNode | null => {
      for (const node of nodes) {
        if (node.entry.path === path) return node;
        if (node.children && (path.startsWith(node.entry.path + "/") || node.entry.path === "/")) {
          const found = walk(node.children);
          if (found) return found;
        }
      }
      return null;
    };
    return walk(this.top);
  }

  setChildren(node: TreeNode, entries: ProjectEntry[]): void {
    const previous = new Map((node.children ?? []).map((child) => [child.entry.path, child]));
    node.children = entries.map(
      (entry) => previous.get(entry.path) ?? { entry, depth: node.depth + 1, expanded: false, children: null },
    );
  }

  // The rows the user sees, in order: open folders show their listed children.
  visible(): VisibleRow[] {
    const rows: VisibleRow[] = [];
    const walk = (nodes: readonly TreeNode[]): void => {
      for (const node of nodes) {
        rows.push({ node, depth: node.depth });
        if (node.expanded && node.children) walk(node.children);
      }
    };
    walk(this.top);
    return rows;
  }

  // The row `step` rows away from the selection, staying within the tree.
  neighbour(step: number): TreeNode | null {
    const rows = this.visible();
    if (rows.length === 0) return null;
    const at = rows.findIndex((row) => row.node.entry.path === this.selected);
    if (at < 0) return rows[0]!.node;
    return rows[Math.max(0, Math.min(rows.length - 1, at + step))]!.node;
  }

  // The open folder that holds the node, for Left on a closed row.
  parentOf(node: TreeNode): TreeNode | null {
    if (node.depth === 0) return null;
    return this.find(parentPath(node.entry.path));
  }

  // A renamed file keeps its place until its folder is listed again.
  rename(oldPath: string, entry: ProjectEntry): void {
    const node = this.find(oldPath);
    if (!node) return;
    node.entry = entry;
    if (this.selected === oldPath) this.selected = entry.path;
  }

  remove(path: string): void {
    const parent = this.find(parentPath(path));
    const list = parent?.children ?? this.top;
    const at = list.findIndex((node) => node.entry.path === path);
    if (at >= 0) list.splice(at, 1);
    if (this.selected === path) this.selected = null;
  }
}
