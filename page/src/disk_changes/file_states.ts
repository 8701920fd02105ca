// The inspectFiles reply: what each open document's file holds now, compared with its revision.

export type FileState =
  | { path: string; state: "unchanged" | "missing" | "retry" | "unreadable" }
  | { path: string; state: "present"; text: string; revision: string; encoding: string | null; digest?: string };

const plainStates = new Set(["unchanged", "missing", "retry", "unreadable"]);

// Rows that do not read as one of the states are left out: they change nothing.
export function readFileStates(reply: unknown): FileState[] {
  if (!Array.isArray(reply)) return [];
  const states: FileState[] = [];
  for (const row of reply as unknown[]) {
    if (typeof row !== "object" || row === null) continue;
    const fields = row as Record<string, unknown>;
    const path = fields["path"];
    const state = fields["state"];
    if (typeof path !== "string" || typeof state !== "string") continue;
    if (plainStates.has(state)) {
      states.push({ path, state: state as "unchanged" | "missing" | "retry" | "unreadable" });
      continue;
    }
    const text = fields["text"];
    const revision = fields["revision"];
    if (state !== "present" || typeof text !== "string" || typeof revision !== "string") continue;
    const encoding = typeof fields["encoding"] === "string" ? fields["encoding"] : null;
    const digest = typeof fields["digest"] === "string" ? fields["digest"] : undefined;
    states.push(digest === undefined ? { path, state, text, revision, encoding } : { path, state, text, revision, encoding, digest });
  }
  return states;
}
