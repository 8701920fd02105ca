// The workspace file the page writes and reads: its project folders and open documents.

export interface WorkspaceSetup {
  folders: string[];
  documents: string[];
}

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

export function workspaceText(setup: WorkspaceSetup): string {
  return JSON.stringify({ version: 1, folders: setup.folders, documents: setup.documents }, null, 2) + "\n";
}

export const invalidWorkspaceFileText = "This file is not a Glyphwick++ workspace.";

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
  return { folders, documents: strings(fields["documents"]) };
}
