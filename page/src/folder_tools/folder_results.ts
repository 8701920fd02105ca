// The folder tools' replies as the panel shows them: duplicate groups with their wasted space,
// compare changes by kind, and the rows of the virtual list.

export interface DuplicateGroup {
  size: number;
  paths: string[]; // relative to the root
}

export interface DuplicatesResult {
  root: string;
  files: number;
  unreadable: number;
  skipped: number;
  groups: DuplicateGroup[];
}

export type ChangeKind = "changed" | "added" | "removed";
export const changeKinds: readonly ChangeKind[] = ["changed", "added", "removed"];

export interface FolderChange {
  path: string;
  kind: ChangeKind;
  leftSize: number | null;
  rightSize: number | null;
  leftRevision: string | null;
  rightRevision: string | null;
}

export interface CompareResult {
  left: string;
  right: string;
  unchanged: number;
  unreadable: number;
  skipped: number;
  changes: FolderChange[];
}

export interface FolderProgress {
  job: string;
  phase: string;
  files: number;
  bytesDone: number;
  bytesTotal: number;
}

type Fields = Record<string, unknown>;

function fields(value: unknown): Fields {
  return typeof value === "object" && value !== null ? (value as Fields) : {};
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : 0;
}

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function sizeOrNull(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

export function readDuplicatesReply(reply: unknown): DuplicatesResult {
  const r = fields(reply);
  const groups: DuplicateGroup[] = [];
  for (const entry of Array.isArray(r.groups) ? r.groups : []) {
    const g = fields(entry);
    const paths = Array.isArray(g.paths) ? g.paths.filter((p): p is string => typeof p === "string") : [];
    if (paths.length >= 2) groups.push({ size: count(g.size), paths });
  }
  return { root: text(r.root) ?? "", files: count(r.files), unreadable: count(r.unreadable), skipped: count(r.skipped), groups };
}

export function readCompareReply(reply: unknown): CompareResult {
  const r = fields(reply);
  const changes: FolderChange[] = [];
  for (const entry of Array.isArray(r.changes) ? r.changes : []) {
    const c = fields(entry);
    const path = text(c.path);
    const kind = text(c.kind);
    if (path === null || !changeKinds.includes(kind as ChangeKind)) continue;
    changes.push({
      path,
      kind: kind as ChangeKind,
      leftSize: sizeOrNull(c.leftSize),
      rightSize: sizeOrNull(c.rightSize),
      leftRevision: text(c.leftRevision),
      rightRevision: text(c.rightRevision),
    });
  }
  return {
    left: text(r.left) ?? "",
    right: text(r.right) ?? "",
    unchanged: count(r.unchanged),
    unreadable: count(r.unreadable),
    skipped: count(r.skipped),
    changes,
  };
}

export function readProgress(detail: unknown): FolderProgress | null {
  const d = fields(detail);
  const job = text(d.job);
  const phase = text(d.phase);
  if (job === null || phase === null) return null;
  return { job, phase, files: count(d.files), bytesDone: count(d.bytesDone), bytesTotal: count(d.bytesTotal) };
}

// Space the extra copies take: every copy but one of each group.
export function wastedBytes(group: DuplicateGroup): number {
  return group.size * Math.max(0, group.paths.length - 1);
}

export function reclaimableBytes(groups: readonly DuplicateGroup[]): number {
  return groups.reduce((sum, group) => sum + wastedBytes(group), 0);
}

// A copy may go to the Trash only while another stays: the results may be stale, so the last
// one is never offered.
export function canTrash(group: DuplicateGroup): boolean {
  return group.paths.length > 1;
}

export function withoutPath(groups: readonly DuplicateGroup[], groupIndex: number, path: string): DuplicateGroup[] {
  return groups.map((group, index) => (index === groupIndex ? { ...group, paths: group.paths.filter((p) => p !== path) } : group));
}

// The virtual list's rows: a head per group, then its paths.
export type DuplicateLine = { kind: "group"; group: number } | { kind: "path"; group: number; path: string };

export function duplicateLines(groups: readonly DuplicateGroup[]): DuplicateLine[] {
  const lines: DuplicateLine[] = [];
  groups.forEach((group, index) => {
    lines.push({ kind: "group", group: index });
    for (const path of group.paths) lines.push({ kind: "path", group: index, path });
  });
  return lines;
}

export function kindCounts(changes: readonly FolderChange[]): Record<ChangeKind, number> {
  const counts: Record<ChangeKind, number> = { changed: 0, added: 0, removed: 0 };
  for (const change of changes) counts[change.kind] += 1;
  return counts;
}

// Changes of the chosen kind ("" for all) whose path holds the filter text, any letter case.
export function filterChanges(changes: readonly FolderChange[], kind: ChangeKind | "", query: string): FolderChange[] {
  const needle = query.trim().toLowerCase();
  return changes.filter((c) => (kind === "" || c.kind === kind) && (needle === "" || c.path.toLowerCase().includes(needle)));
}

export function joinPath(root: string, relative: string): string {
  return root === "/" ? `/${relative}` : `${root}/${relative}`;
}

const units = ["bytes", "KB", "MB", "GB", "TB"];

// Decimal units, as the desktop's file manager shows sizes.
export function formatBytes(bytes: number): string {
  if (bytes < 1000) return bytes === 1 ? "1 byte" : `${bytes} bytes`;
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

// "1 group", "2 groups".
export function counted(value: number, noun: string): string {
  return `${value.toLocaleString("en-US")} ${noun}${value === 1 ? "" : "s"}`;
}

export function formatElapsed(milliseconds: number): string {
  const seconds = Math.floor(milliseconds / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

// What the progress line says: a file count while walking, then bytes of the total.
export function progressText(progress: FolderProgress): string {
  if (progress.phase === "walking" || progress.bytesTotal === 0) return `${counted(progress.files, "file")} found`;
  const verb = progress.phase === "hashing" ? "Hashing" : "Comparing";
  return `${verb} ${formatBytes(Math.min(progress.bytesDone, progress.bytesTotal))} of ${formatBytes(progress.bytesTotal)}`;
}

export type FolderChoices = { label: string; folders: string[] }[];

// The folders a field offers, in labelled groups: each folder once, in the first group that
// has it; empty groups are left out.
export function folderChoices(roots: readonly string[], chosen: readonly string[], recent: readonly string[]): FolderChoices {
  const seen = new Set<string>();
  const groups: FolderChoices = [];
  for (const [label, folders] of [
    ["Project", roots],
    ["Chosen", chosen],
    ["Recent", recent],
  ] as const) {
    const fresh = folders.filter((folder) => {
      if (seen.has(folder)) return false;
      seen.add(folder);
      return true;
    });
    if (fresh.length > 0) groups.push({ label, folders: fresh });
  }
  return groups;
}
