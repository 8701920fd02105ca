// The personal vault's private key as the page holds it, exported to and imported from files
// the user picks in the native panels.

import type { Bridge } from "../bridge";

export interface LoadedKey {
  text: string;
  path: string;
}

export type ExportOutcome = { saved: true; path: string } | { saved: false };

export function readExportReply(reply: unknown): ExportOutcome {
  if (reply && typeof reply === "object" && (reply as { saved?: unknown }).saved === true) {
    return { saved: true, path: String((reply as { path?: unknown }).path ?? "") };
  }
  return { saved: false };
}

export function readImportReply(reply: unknown): LoadedKey | null {
  if (!reply || typeof reply !== "object") return null;
  const { text, path } = reply as { text?: unknown; path?: unknown };
  return typeof text === "string" && typeof path === "string" ? { text, path } : null;
}

export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export async function exportKey(bridge: Bridge, key: LoadedKey): Promise<ExportOutcome> {
  return readExportReply(await bridge({ action: "saveVaultKeyFile", text: key.text, name: fileName(key.path) }));
}

export async function importKey(bridge: Bridge): Promise<LoadedKey | null> {
  return readImportReply(await bridge({ action: "openVaultKeyFile" }));
}
