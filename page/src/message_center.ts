// Which message the bar shows: each document has its own, and a message of no document (an
// open that failed, a missing bridge) is shown over any document until dismissed.

import type { MessageChoice, MessageKind } from "./ui/message_bar";

export interface PageMessage {
  kind: MessageKind;
  text: string;
  choices?: MessageChoice[];
  // Gone with the next edit of its document: it was about the text as it stood.
  untilEdited?: boolean;
  // Told when the message goes without a choice: dismissed, or replaced by another.
  dismissed?: () => void;
}

export class MessageCenter {
  private readonly byOwner = new Map<string | null, PageMessage>();

  // owner: a document id, or null for the window.
  show(owner: string | null, message: PageMessage): void {
    const replaced = this.byOwner.get(owner);
    this.byOwner.set(owner, message);
    if (replaced !== message) replaced?.dismissed?.();
  }

  // The user closed the message without a choice.
  dismiss(owner: string | null): void {
    const message = this.byOwner.get(owner);
    this.byOwner.delete(owner);
    message?.dismissed?.();
  }

  clear(owner: string | null): void {
    this.byOwner.delete(owner);
  }

  edited(owner: string): void {
    if (this.byOwner.get(owner)?.untilEdited) this.byOwner.delete(owner);
  }

  // The window's message first: it is newer than any the user saw on the document before.
  visible(active: string | null): { owner: string | null; message: PageMessage } | null {
    const global = this.byOwner.get(null);
    if (global) return { owner: null, message: global };
    const own = active === null ? undefined : this.byOwner.get(active);
    return own ? { owner: active, message: own } : null;
  }
}
