// Image cards in the editor: Ctrl+V of a clipboard image places a card at the cursor; a card
// copies or saves its image. Cards are stored with the revision of their file: at once when the
// text is the file's, else when the document is saved.

import type { EditorState, TransactionSpec } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { Bridge } from "../bridge";
import type { DocumentTab, OpenedFile } from "../tab_model";
import type { MessageKind } from "../ui/message_bar";
import { addCard, cardsOf, imageCardsExtension, removeCard, resizeCard, setCards } from "./card_field";
import { cardsForStore, cardsFromReply, type ImageCard, maxCards, newCardId, pastedCardWidth, tooManyCardsText } from "./card_model";

export interface CardHost {
  bridge: Bridge;
  // The cards of a document changed (the window session keeps them).
  changed(): void;
  activeTab(): DocumentTab | null;
  // The tab's text is the file's: cards can be stored for the file's revision at once.
  matchesFile(id: string): boolean;
  message(kind: MessageKind, text: string): void;
  editorState(id: string): EditorState | null;
  updateTab(id: string, change: TransactionSpec): void;
}

function errorText(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

async function naturalWidth(src: string): Promise<number> {
  const image = new Image();
  image.src = src;
  try {
    await image.decode();
    return image.naturalWidth || pastedCardWidth;
  } catch {
    return pastedCardWidth;
  }
}

export class ImageCards {
  // Documents whose stored record has cards: a save without cards empties it.
  private readonly withCards = new Set<string>();
  // Unlocked documents: their cards go back into the locked file, never into the store.
  private readonly sealed = new Set<string>();

  constructor(private readonly host: CardHost) {}

  extensions() {
    return [
      imageCardsExtension({ copy: (card) => void this.copy(card), save: (card) => void this.save(card) }),
      EditorView.domEventHandlers({
        paste: (event, view) => {
          // Text goes the editor's own way; only a paste without text asks for an image.
          if (event.clipboardData?.getData("text/plain")) return false;
          event.preventDefault();
          void this.paste(view);
          return true;
        },
      }),
      EditorView.updateListener.of((update) => {
        const edited = update.transactions.some((tr) => tr.effects.some((e) => e.is(addCard) || e.is(removeCard) || e.is(resizeCard)));
        if (!edited) return;
        this.host.changed();
        const doc = this.host.activeTab();
        if (doc && !this.sealed.has(doc.id) && this.host.matchesFile(doc.id)) void this.store(doc);
      }),
    ];
  }

  opened(id: string, file: OpenedFile): void {
    if (this.show(id, file.imageCards) > 0) this.withCards.add(id);
  }

  // Shows cards in a document (an unlocked one, `sealed`, brings its own); answers how many.
  show(id: string, list: unknown, sealed = false): number {
    if (sealed) this.sealed.add(id);
    const length = this.host.editorState(id)?.doc.length ?? 0;
    const cards = cardsFromReply(list, length);
    if (cards.length > 0) this.host.updateTab(id, { effects: setCards.of(cards) });
    return cards.length;
  }

  // A tab of the stored session shows the cards it had.
  restored(id: string, extras: Record<string, unknown>): void {
    if (this.show(id, extras["imageCards"]) > 0) this.withCards.add(id);
  }

  // What the window session keeps of a tab's cards: an unlocked document's stay in its lock.
  sessionCards(id: string): ImageCard[] | undefined {
    return this.sealed.has(id) ? undefined : (this.current(id) ?? undefined);
  }

  // The document's cards as the store and the lock take them; null for a document not shown.
  current(id: string): ImageCard[] | null {
    const state = this.host.editorState(id);
    return state ? cardsForStore(cardsOf(state)) : null;
  }

  async paste(view: EditorView): Promise<void> {
    let reply: unknown;
    try {
      reply = await this.host.bridge({ action: "clipboardRead" });
    } catch (reason) {
      this.host.message("error", errorText(reason));
      return;
    }
    const fields = typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>) : {};
    const image = fields["image"];
    const text = fields["text"];
    if (typeof image === "string") await this.place(view, image);
    else if (typeof text === "string" && text !== "") view.dispatch(view.state.replaceSelection(text));
  }

  async place(view: EditorView, src: string): Promise<void> {
    if (cardsOf(view.state).length >= maxCards) {
      this.host.message("error", tooManyCardsText);
      return;
    }
    const width = Math.min(await naturalWidth(src), pastedCardWidth);
    const card: ImageCard = { id: newCardId(), position: view.state.selection.main.head, src, width };
    view.dispatch({ effects: addCard.of(card) });
  }

  private async copy(card: ImageCard): Promise<void> {
    try {
      await this.host.bridge({ action: "clipboardWriteImage", dataUrl: card.src });
    } catch (reason) {
      this.host.message("error", errorText(reason));
    }
  }

  private async save(card: ImageCard): Promise<void> {
    try {
      const reply = (await this.host.bridge({ action: "saveImageFile", dataUrl: card.src })) as Record<string, unknown> | null;
      if (reply?.["saved"] === true && typeof reply["path"] === "string") this.host.message("info", `Saved ${reply["path"]}.`);
    } catch (reason) {
      this.host.message("error", errorText(reason));
    }
  }

  // The store follows a plain save; a transformed (locked) text keeps its cards inside itself.
  async saved(doc: DocumentTab, transformed: boolean): Promise<void> {
    if (transformed) return;
    // Saved in the clear (its lock removed): the cards are the file's again.
    this.sealed.delete(doc.id);
    await this.store(doc);
  }

  private async store(doc: DocumentTab): Promise<void> {
    const state = this.host.editorState(doc.id);
    if (doc.path === null || doc.revision === null || !state) return;
    const cards = cardsForStore(cardsOf(state));
    if (cards.length === 0 && !this.withCards.has(doc.id)) return;
    try {
      await this.host.bridge({ action: "storeImageCards", path: doc.path, revision: doc.revision, cards });
    } catch (reason) {
      this.host.message("error", errorText(reason));
    }
    if (cards.length === 0) this.withCards.delete(doc.id);
    else this.withCards.add(doc.id);
  }
}
