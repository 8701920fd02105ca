// Locking or unlocking every text file of a folder in one engine batch: choose the folder, see
// the files that will change, wait while the engine works, then read what happened to each.

import type { Bridge } from "../bridge";
import { numberField, runEngine } from "../engine/engine";
import { chooseFolder } from "../tools_panel/audit_panel";
import { Dialog, textInput } from "../ui/dialog";
import { el } from "../ui/dom";
import { passwordMissingText, passwordsDifferText } from "./locked_files";

export type BatchMode = "lock" | "unlock";

export interface ListedFile {
  path: string;
  relative: string;
  locked: boolean;
}

export const noFilesText = (mode: BatchMode) =>
  mode === "lock" ? "No file of this folder can be locked: each is locked already." : "No file of this folder is locked.";

export function filesToChange(listing: unknown, mode: BatchMode): ListedFile[] {
  const files = (listing as { files?: unknown } | null)?.files;
  if (!Array.isArray(files)) return [];
  return files
    .filter((file): file is Record<string, unknown> => typeof file === "object" && file !== null)
    .map((file) => ({ path: String(file["path"] ?? ""), relative: String(file["relative"] ?? ""), locked: file["locked"] === true }))
    .filter((file) => file.path !== "" && file.locked === (mode === "unlock"));
}

// One line per chosen file: what the engine did with it.
export function batchOutcome(reply: Record<string, unknown>, chosen: ListedFile[], mode: BatchMode): { file: string; done: boolean }[] {
  const updated = new Map<string, boolean>();
  for (const item of Array.isArray(reply["updated_files"]) ? reply["updated_files"] : []) {
    const fields = (item ?? {}) as Record<string, unknown>;
    if (typeof fields["path"] === "string") updated.set(fields["path"], fields["locked"] === true);
  }
  return chosen.map((file) => ({ file: file.relative, done: updated.get(file.path) === (mode === "lock") }));
}

export async function openFolderLock(bridge: Bridge, mode: BatchMode): Promise<void> {
  const folder = await chooseFolder(bridge);
  if (!folder) return;
  const dialog = new Dialog(mode === "lock" ? "Lock Folder" : "Unlock Folder", "folder-lock-dialog");
  const list = el("ul", "folder-files");
  dialog.body.append(el("div", "dialog-hint", [folder]), list);
  dialog.open();
  let chosen: ListedFile[] = [];
  try {
    chosen = filesToChange(await dialog.busy(() => bridge({ action: "batchScanFolder", folder, recursive: true })), mode);
  } catch (reason) {
    dialog.showError(reason instanceof Error ? reason.message : String(reason));
  }
  list.replaceChildren(...chosen.map((file) => el("li", "folder-file", [file.relative])));
  if (chosen.length === 0) {
    list.replaceChildren(el("li", "folder-file", [noFilesText(mode)]));
    dialog.setButtons([{ label: "Close", run: () => dialog.close() }]);
    return;
  }
  const password = textInput("password");
  const confirm = textInput("password");
  dialog.field("Password", password);
  if (mode === "lock") dialog.field("Password again", confirm);
  password.focus();
  dialog.setButtons([
    { label: "Cancel", run: () => dialog.close() },
    {
      label: mode === "lock" ? `Lock ${chosen.length} Files` : `Unlock ${chosen.length} Files`,
      primary: true,
      run: async () => {
        if (password.value === "") throw new Error(passwordMissingText);
        if (mode === "lock" && password.value !== confirm.value) throw new Error(passwordsDifferText);
        const reply = await dialog.busy(() =>
          runEngine(bridge, "batch", { folder, mode, password: password.value, paths: chosen.map((file) => file.path) }),
        );
        const lines = batchOutcome(reply, chosen, mode).map((row) =>
          el("li", `folder-file ${row.done ? "done" : "failed"}`, [
            `${row.done ? (mode === "lock" ? "Locked" : "Unlocked") : "Not changed"}: ${row.file}`,
          ]),
        );
        list.replaceChildren(...lines);
        const firstError = reply["first_error"];
        dialog.showError(typeof firstError === "string" ? firstError : "");
        dialog.body.append(
          el("div", "dialog-hint", [
            `${numberField(reply, "processed")} changed, ${numberField(reply, "skipped")} skipped, ${numberField(reply, "failed")} failed.`,
          ]),
        );
        dialog.setButtons([{ label: "Close", primary: true, run: () => dialog.close() }]);
      },
    },
  ]);
}
