// Locked documents in the page: the lock dialog, the unlock prompt, recovery with the secret
// answer, and locking again on save. Passwords and plaintexts stay in this page's memory; the
// file, and anything the page keeps, only ever holds the locked text.

import type { Bridge } from "../bridge";
import { runEngine, textField } from "../engine/engine";
import { checkbox, Dialog, textInput } from "../ui/dialog";
import { el } from "../ui/dom";
import type { MessageKind } from "../ui/message_bar";
import { isLockedText } from "./locked_text";
import { isPrivateKeyText, publicKeyOf } from "./personal_key";

export interface LockedDocumentHost {
  activeDocument(): { id: string; name: string } | null;
  text(id: string): string;
  // Whether the tab holds a locked text (else read from text()).
  holdsLockedText?(id: string): boolean;
  // Shows text in the tab as what the file holds (not an unsaved change).
  showUnlocked(id: string, text: string): void;
  // The image cards of an unlocked document, shown in it and taken back when it is locked again.
  showCards?(id: string, cards: unknown[]): void;
  cardsOf?(id: string): unknown[] | null;
  save(id: string): Promise<boolean>;
  // Removes every Local History version of the document, which holds its plaintext.
  purgeHistory(id: string): Promise<void>;
  message(kind: MessageKind, text: string): void;
}

interface PersonalKey {
  spki_b64: string;
  require_private_key: boolean;
}

interface Recovery {
  question: string;
  answer: string;
}

// How a document is locked again when it is saved.
interface LockState {
  password: string;
  recovery: Recovery | null;
  personalKey: PersonalKey | null;
  imageCards: unknown[];
}

export const passwordMissingText = "Enter a password.";
export const passwordsDifferText = "The two passwords do not match.";
export const recoveryHalfText = "Enter both a secret question and its answer, or neither.";
export const answerMissingText = "Enter the answer to the secret question.";
export const notLockedText = "This document is not locked.";
export const lockedSavedText = "The document was locked and saved.";
export const lockClearsHistoryText = "Locking also clears this document\u2019s Local History, so no earlier plaintext stays on disk.";
export const unlockedText = "Unlocked. Saving locks the file again with the same password.";
export const recoveredText = "Recovered. Choose a new password to keep the file locked.";
export const lockRemovedText = "The lock was removed and the document saved in the clear.";
export const relockNeededText = "This document was recovered without its password: lock it again before saving, or remove the lock.";

export class LockedFiles {
  private readonly states = new Map<string, LockState>();
  // Documents shown as locked text until the user asks again (the prompt was dismissed).
  private readonly dismissed = new Set<string>();
  private readonly recoveredOnly = new Set<string>();
  private dialog: Dialog | null = null;

  constructor(
    private readonly bridge: Bridge,
    private readonly host: LockedDocumentHost,
  ) {}

  isUnlocked(id: string): boolean {
    return this.states.has(id);
  }

  forget(id: string): void {
    this.states.delete(id);
    this.dismissed.delete(id);
    this.recoveredOnly.delete(id);
  }

  // A locked file opened or brought to the front asks for its password.
  documentShown(id: string): void {
    if (this.dialog || this.states.has(id) || this.dismissed.has(id)) return;
    if (this.host.holdsLockedText?.(id) ?? isLockedText(this.host.text(id))) this.promptUnlock(id);
  }

  // The text a save writes: locked again when the document came from a locked file.
  async textForSave(id: string, text: string): Promise<string> {
    if (this.recoveredOnly.has(id)) throw new Error(relockNeededText);
    const state = this.states.get(id);
    if (!state || isLockedText(text)) return text;
    return this.lock(text, { ...state, imageCards: this.host.cardsOf?.(id) ?? state.imageCards });
  }

  private async lock(text: string, state: LockState): Promise<string> {
    const reply = await runEngine(this.bridge, "lock", {
      text,
      password: state.password,
      recovery: state.recovery,
      image_cards: state.imageCards,
      personal_key: state.personalKey,
    });
    return textField(reply, "text");
  }

  private present(dialog: Dialog): void {
    this.dialog?.close();
    this.dialog = dialog;
    const close = dialog.close.bind(dialog);
    dialog.close = () => {
      close();
      if (this.dialog === dialog) this.dialog = null;
    };
    dialog.open();
  }

  openLockDialog(): void {
    const doc = this.host.activeDocument();
    if (!doc) return;
    if (isLockedText(this.host.text(doc.id)) && !this.states.has(doc.id)) {
      this.promptUnlock(doc.id);
      return;
    }
    const dialog = new Dialog(`Lock \u201c${doc.name}\u201d`, "lock-dialog");
    const password = textInput("password");
    const confirm = textInput("password");
    const question = textInput("text", "optional");
    const answer = textInput("password", "optional");
    const keyName = el("span", "dialog-key-name", ["No personal key"]);
    const requireKey = checkbox();
    let personalKey: string | null = null;
    const chooseKey = el("button", "dialog-button", ["Personal Key File\u2026"]);
    chooseKey.type = "button";
    chooseKey.addEventListener("click", () => {
      void (async () => {
        dialog.showError("");
        try {
          const file = await this.bridge({ action: "openVaultKeyFile" });
          if (!file || typeof file !== "object") return;
          const { text, path } = file as { text?: unknown; path?: unknown };
          personalKey = await publicKeyOf(typeof text === "string" ? text : "");
          keyName.textContent = typeof path === "string" ? path.split("/").pop() ?? "" : "";
          requireKey.checked = true;
        } catch (reason) {
          dialog.showError(reason instanceof Error ? reason.message : String(reason));
        }
      })();
    });
    dialog.field("Password", password);
    dialog.field("Password again", confirm);
    dialog.field("Secret question", question, "With an answer, the file can be recovered when the password is lost.");
    dialog.field("Answer", answer);
    dialog.field("Personal key", el("span", "dialog-row", [chooseKey, keyName]));
    dialog.field("Require the private key to unlock", requireKey);
    dialog.body.append(el("p", "dialog-hint", [lockClearsHistoryText]));
    dialog.setButtons([
      { label: "Cancel", run: () => dialog.close() },
      {
        label: "Lock and Save",
        primary: true,
        run: async () => {
          if (password.value === "") throw new Error(passwordMissingText);
          if (password.value !== confirm.value) throw new Error(passwordsDifferText);
          if ((question.value.trim() === "") !== (answer.value === "")) throw new Error(recoveryHalfText);
          const state: LockState = {
            password: password.value,
            recovery: question.value.trim() === "" ? null : { question: question.value.trim(), answer: answer.value },
            personalKey: personalKey ? { spki_b64: personalKey, require_private_key: requireKey.checked } : null,
            imageCards: this.host.cardsOf?.(doc.id) ?? this.states.get(doc.id)?.imageCards ?? [],
          };
          // Locking first shows an engine refusal here, before anything is saved.
          await dialog.busy(() => this.lock(this.host.text(doc.id), state));
          this.states.set(doc.id, state);
          this.recoveredOnly.delete(doc.id);
          dialog.close();
          if (await this.host.save(doc.id)) {
            await this.host.purgeHistory(doc.id);
            this.host.message("info", lockedSavedText);
          }
        },
      },
    ]);
    this.present(dialog);
  }

  // Unlocks the locked text shown in the tab; with the secret answer when the password is lost.
  promptUnlock(id: string, recover = false): void {
    const doc = this.host.activeDocument();
    if (!doc || doc.id !== id) return;
    const lockedText = this.host.text(id);
    if (!isLockedText(lockedText)) {
      this.host.message("info", notLockedText);
      return;
    }
    const dialog = new Dialog(recover ? `Recover \u201c${doc.name}\u201d` : `Unlock \u201c${doc.name}\u201d`, "unlock-dialog");
    const secret = textInput("password");
    dialog.field(recover ? "Answer to the secret question" : "Password", secret);
    let privateKey: string | null = null;
    const keyName = el("span", "dialog-key-name", ["No private key"]);
    const chooseKey = el("button", "dialog-button", ["Private Key File\u2026"]);
    chooseKey.type = "button";
    chooseKey.addEventListener("click", () => {
      void (async () => {
        try {
          const file = await this.bridge({ action: "openVaultKeyFile" });
          if (!file || typeof file !== "object") return;
          const { text, path } = file as { text?: unknown; path?: unknown };
          if (typeof text !== "string" || !isPrivateKeyText(text)) throw new Error("Choose a private key file.");
          privateKey = text;
          keyName.textContent = typeof path === "string" ? path.split("/").pop() ?? "" : "";
        } catch (reason) {
          dialog.showError(reason instanceof Error ? reason.message : String(reason));
        }
      })();
    });
    dialog.field("Personal private key, if the file needs one", el("span", "dialog-row", [chooseKey, keyName]));
    const buttons = [
      {
        label: "Cancel",
        run: () => {
          this.dismissed.add(id);
          dialog.close();
        },
      },
      {
        label: recover ? "Recover" : "Unlock",
        primary: true,
        run: async () => {
          if (secret.value === "") throw new Error(recover ? answerMissingText : passwordMissingText);
          const reply = await dialog.busy(() =>
            runEngine(this.bridge, recover ? "recover" : "unlock", {
              text: lockedText,
              [recover ? "answer" : "password"]: secret.value,
              private_key: privateKey,
            }),
          );
          const cards = Array.isArray(reply["image_cards"]) ? (reply["image_cards"] as unknown[]) : [];
          let personalKey: PersonalKey | null = null;
          if (privateKey) {
            try {
              personalKey = { spki_b64: await publicKeyOf(privateKey), require_private_key: true };
            } catch {
              this.recoveredOnly.add(id); // it could not be locked the same way again
            }
          }
          if (recover) this.recoveredOnly.add(id);
          this.states.set(id, { password: recover ? "" : secret.value, recovery: null, personalKey, imageCards: cards });
          this.dismissed.delete(id);
          dialog.close();
          this.host.showUnlocked(id, textField(reply, "text"));
          this.host.showCards?.(id, cards);
          if (recover) {
            this.host.message("info", recoveredText);
            this.openLockDialog();
          } else this.host.message("info", unlockedText);
        },
      },
    ];
    if (!recover) buttons.splice(1, 0, { label: "Recover\u2026", run: () => this.promptUnlock(id, true) });
    dialog.setButtons(buttons);
    this.present(dialog);
  }

  // The document is saved in the clear from now on.
  async removeLock(): Promise<void> {
    const doc = this.host.activeDocument();
    if (!doc) return;
    if (!this.states.has(doc.id)) {
      this.host.message("info", notLockedText);
      return;
    }
    this.forget(doc.id);
    if (await this.host.save(doc.id)) this.host.message("info", lockRemovedText);
  }
}
