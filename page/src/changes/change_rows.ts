// The gitStatus reply as the Changes panel shows it: one section per repository.

export type ChangeKind = "untracked" | "conflict" | "deleted" | "added" | "modified" | "renamed";

export interface ChangeRow {
  path: string;
  kind: ChangeKind;
  previousPath: string | null;
}

export interface RepositoryChanges {
  root: string;
  branch: string;
  base: "head" | "empty";
  changes: ChangeRow[];
  truncated: boolean;
}

const badges: Record<ChangeKind, string> = {
  untracked: "U",
  conflict: "C",
  deleted: "D",
  added: "A",
  modified: "M",
  renamed: "R",
};

export function badgeOf(kind: ChangeKind): string {
  return badges[kind];
}

export function relativeTo(root: string, path: string): string {
  const prefix = root === "/" ? "/" : `${root}/`;
  return path.startsWith(prefix) ? path.slice(prefix.length) : path;
}

// "old → new" for a rename, else the path inside the repository.
export function rowLabel(root: string, row: ChangeRow): string {
  const path = relativeTo(root, row.path);
  return row.kind === "renamed" && row.previousPath !== null ? `${relativeTo(root, row.previousPath)} \u2192 ${path}` : path;
}

function isKind(value: unknown): value is ChangeKind {
  return typeof value === "string" && Object.hasOwn(badges, value);
}

export function readStatusReply(reply: unknown): RepositoryChanges[] {
  const list = (reply as { repositories?: unknown } | null)?.repositories;
  if (!Array.isArray(list)) return [];
  const repositories: RepositoryChanges[] = [];
  for (const item of list as Record<string, unknown>[]) {
    if (typeof item !== "object" || item === null || typeof item["root"] !== "string") continue;
    const changes: ChangeRow[] = [];
    for (const row of Array.isArray(item["changes"]) ? (item["changes"] as Record<string, unknown>[]) : []) {
      if (typeof row?.["path"] !== "string" || !isKind(row["kind"])) continue;
      const previous = row["previousPath"];
      changes.push({ path: row["path"], kind: row["kind"], previousPath: typeof previous === "string" ? previous : null });
    }
    repositories.push({
      root: item["root"],
      branch: typeof item["branch"] === "string" ? item["branch"] : "",
      base: item["base"] === "empty" ? "empty" : "head",
      changes,
      truncated: item["truncated"] === true,
    });
  }
  return repositories;
}

// The diff reply: two texts, or none when the file cannot be compared as text.
export function readDiffReply(reply: unknown): { before: string; after: string } | null {
  const fields = (reply ?? {}) as Record<string, unknown>;
  if (fields["binary"] === true) return null;
  return {
    before: typeof fields["before"] === "string" ? fields["before"] : "",
    after: typeof fields["after"] === "string" ? fields["after"] : "",
  };
}
