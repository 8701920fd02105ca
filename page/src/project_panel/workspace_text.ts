// The workspace file the page writes and reads: its project folders and open documents, and
// the documents again as portable entries (a folder's index and the path below it, with the
// text recorded) so that the workspace also opens where the folders live elsewhere.

export interface PortableEntry {
  root: number;
  relativePath: string;
  original?: string;
  encoding?: string;
}

export interface WorkspaceSetup {
  folders: string[];
  documents: string[];
  portable: { documents: unknown[]; breakpointFiles: unknown[] } | null;
}

export interface WorkspaceDocument {
  path: string;
  original: string;
  encoding: string | null;
}

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

// Each document inside one of the folders, as an entry of the first folder that holds it.
export function portableEntries(folders: readonly string[], documents: readonly WorkspaceDocument[]): PortableEntry[] {
  const entries: PortableEntry[] = [];
  for (const doc of documents) {
    const root = folders.findIndex((folder) => doc.path.startsWith(folder === "/" ? "/" : `${folder}/`));
    if (root < 0) continue;
    const folder = folders[root] ?? "";
    const entry: PortableEntry = { root, relativePath: doc.path.slice(folder === "/" ? 1 : folder.length + 1), original: doc.original };
    if (doc.encoding) entry.encoding = doc.encoding;
    entries.push(entry);
  }
  return entries;
}

export function workspaceText(folders: string[], documents: readonly WorkspaceDocument[]): string {
  const portable = { documents: portableEntries(folders, documents), breakpointFiles: [] };
  return JSON.stringify({ version: 1, folders, documents: documents.map((doc) => doc.path), portable }, null, 2) + "\n";
}

export const invalidWorkspaceFileText = "This file is not a Glyphwick++ workspace.";

export function missingDocumentsText(names: readonly string[]): string {
  return `Not found, so not opened: ${names.join(", ")}.`;
}

// null when the text is not a workspace with at least one folder.
export function readWorkspaceText(text: string): WorkspaceSetup | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  const fields = parsed as Record<string, unknown>;
  const folders = strings(fields["folders"]);
  if (folders.length === 0) return null;
  const portableField = fields["portable"];
  let portable: WorkspaceSetup["portable"] = null;
  if (typeof portableField === "object" && portableField !== null) {
    const { documents, breakpointFiles } = portableField as Record<string, unknown>;
    if (Array.isArray(documents)) portable = { documents, breakpointFiles: Array.isArray(breakpointFiles) ? breakpointFiles : [] };
  }
  return { folders, documents: strings(fields["documents"]), portable };
}
