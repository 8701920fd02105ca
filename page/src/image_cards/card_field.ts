// The cards of one document inside its editor state: they follow the text through every edit
// and are drawn as widgets at their positions.

import { type EditorState, StateEffect, StateField, type Transaction } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, WidgetType } from "@codemirror/view";
import { clampWidth, type ImageCard } from "./card_model";

export const setCards = StateEffect.define<ImageCard[]>();
export const addCard = StateEffect.define<ImageCard>();
export const removeCard = StateEffect.define<string>();
export const resizeCard = StateEffect.define<{ id: string; width: number }>();

export interface CardActions {
  copy(card: ImageCard): void;
  save(card: ImageCard): void;
}

function applyEffects(cards: ImageCard[], tr: Transaction): ImageCard[] {
  let next = cards;
  if (tr.docChanged) {
    // A card stays after text typed at its own position; a deleted range takes its cards along
    // to where the range was.
    next = next.map((card) => ({ ...card, position: tr.changes.mapPos(card.position, 1) }));
  }
  for (const effect of tr.effects) {
    if (effect.is(setCards)) next = effect.value.map((card) => ({ ...card }));
    else if (effect.is(addCard)) next = [...next, effect.value];
    else if (effect.is(removeCard)) next = next.filter((card) => card.id !== effect.value);
    else if (effect.is(resizeCard)) {
      const { id, width } = effect.value;
      next = next.map((card) => (card.id === id ? { ...card, width: clampWidth(width) } : card));
    }
  }
  return next;
}

export const cardsField = StateField.define<ImageCard[]>({
  create: () => [],
  update: (cards, tr) => (tr.docChanged || tr.effects.length > 0 ? applyEffects(cards, tr) : cards),
});

export function cardsOf(state: EditorState): ImageCard[] {
  return state.field(cardsField, false) ?? [];
}

function button(label: string, action: () => void): HTMLButtonElement {
  const node = document.createElement("button");
  node.type = "button";
  node.className = "image-card-button";
  node.textContent = label;
  node.addEventListener("mousedown", (event) => event.preventDefault());
  node.addEventListener("click", (event) => {
    event.preventDefault();
    action();
  });
  return node;
}

class CardWidget extends WidgetType {
  constructor(
    readonly card: ImageCard,
    private readonly actions: CardActions,
  ) {
    super();
  }

  override eq(other: CardWidget): boolean {
    return other.card.id === this.card.id && other.card.width === this.card.width && other.card.src === this.card.src;
  }

  toDOM(view: EditorView): HTMLElement {
    const card = this.card;
    const box = document.createElement("span");
    box.className = "image-card";
    box.dataset["cardId"] = card.id;
    const image = document.createElement("img");
    image.className = "image-card-image";
    image.src = card.src;
    image.alt = "Image card";
    image.draggable = false;
    image.style.width = `${card.width}px`;
    const tools = document.createElement("span");
    tools.className = "image-card-tools";
    tools.append(
      button("Copy Image", () => this.actions.copy(card)),
      button("Save Image As\u2026", () => this.actions.save(card)),
      button("Remove", () => view.dispatch({ effects: removeCard.of(card.id) })),
    );
    const handle = document.createElement("span");
    handle.className = "image-card-resize";
    handle.title = "Drag to resize";
    handle.addEventListener("pointerdown", (event) => {
      event.preventDefault();
      handle.setPointerCapture(event.pointerId);
      const startX = event.clientX;
      const startWidth = image.getBoundingClientRect().width || card.width;
      const move = (moved: PointerEvent) => {
        image.style.width = `${clampWidth(startWidth + moved.clientX - startX)}px`;
      };
      const end = (ended: PointerEvent) => {
        handle.removeEventListener("pointermove", move);
        handle.removeEventListener("pointerup", end);
        view.dispatch({ effects: resizeCard.of({ id: card.id, width: startWidth + ended.clientX - startX }) });
      };
      handle.addEventListener("pointermove", move);
      handle.addEventListener("pointerup", end);
    });
    box.append(image, handle, tools);
    return box;
  }

  override ignoreEvent(): boolean {
    return true;
  }
}

const cardTheme = EditorView.baseTheme({
  ".image-card": {
    display: "inline-block",
    position: "relative",
    verticalAlign: "bottom",
    margin: "2px 4px",
    padding: "2px",
    border: "1px solid rgba(128, 128, 128, 0.45)",
    borderRadius: "4px",
  },
  ".image-card-image": { display: "block", maxWidth: "100%", height: "auto" },
  ".image-card-resize": {
    position: "absolute",
    right: "-5px",
    bottom: "-5px",
    width: "12px",
    height: "12px",
    cursor: "nwse-resize",
    background: "rgba(80, 140, 255, 0.85)",
    borderRadius: "2px",
  },
  ".image-card-tools": { display: "flex", gap: "4px", marginTop: "2px", fontFamily: "system-ui, sans-serif" },
  ".image-card-button": { font: "inherit", fontSize: "11px", padding: "1px 6px", cursor: "pointer" },
});

export function imageCardsExtension(actions: CardActions) {
  const decorations = EditorView.decorations.compute([cardsField], (state): DecorationSet => {
    const cards = [...cardsOf(state)].sort((a, b) => a.position - b.position);
    return Decoration.set(
      cards.map((card) =>
        Decoration.widget({ widget: new CardWidget(card, actions), side: 1 }).range(Math.min(card.position, state.doc.length)),
      ),
    );
  });
  return [cardsField, decorations, cardTheme];
}
