// Image cards as the page keeps them: an image placed at a position of the text, shown at a
// width. The native store checks the same limits when the cards are saved.

export interface ImageCard {
  id: string;
  // In UTF-16 code units from the start of the text, as the editor counts.
  position: number;
  src: string;
  width: number;
}

export const maxCards = 24;
export const maxCardWidth = 4096;
export const minCardWidth = 24;
// A pasted card starts at its image's own width, but never wider than this.
export const pastedCardWidth = 480;

export const tooManyCardsText = "This file has too many image cards.";

const idPattern = /^[A-Za-z0-9_-]{1,80}$/;

function isCard(value: unknown): value is ImageCard {
  if (typeof value !== "object" || value === null) return false;
  const card = value as Record<string, unknown>;
  return (
    typeof card["id"] === "string" &&
    idPattern.test(card["id"]) &&
    Number.isInteger(card["position"]) &&
    (card["position"] as number) >= 0 &&
    typeof card["src"] === "string" &&
    typeof card["width"] === "number" &&
    Number.isFinite(card["width"]) &&
    card["width"] > 0 &&
    card["width"] <= maxCardWidth
  );
}

// The cards of a read reply ("imageCards"), the well-formed ones in order, within the text.
export function cardsFromReply(value: unknown, textLength: number): ImageCard[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const cards: ImageCard[] = [];
  for (const item of value) {
    if (!isCard(item) || seen.has(item.id) || item.position > textLength) continue;
    seen.add(item.id);
    cards.push({ id: item.id, position: item.position, src: item.src, width: item.width });
  }
  return cards.slice(0, maxCards);
}

export function newCardId(random: () => number = Math.random): string {
  let id = "card-";
  for (let i = 0; i < 12; i++) id += Math.floor(random() * 36).toString(36);
  return id;
}

export function clampWidth(width: number): number {
  return Math.round(Math.min(maxCardWidth, Math.max(minCardWidth, width)));
}

// The card dictionaries the native side stores, in position order.
export function cardsForStore(cards: readonly ImageCard[]): ImageCard[] {
  return [...cards].sort((a, b) => a.position - b.position).map((card) => ({ ...card }));
}
