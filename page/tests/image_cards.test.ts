import assert from "node:assert/strict";
import { test } from "node:test";
import { EditorState } from "@codemirror/state";
import { addCard, cardsField, cardsOf, removeCard, resizeCard, setCards } from "../src/image_cards/card_field";
import { cardsForStore, cardsFromReply, type ImageCard, newCardId } from "../src/image_cards/card_model";

const src = "data:image/png;base64,AAAA";
const card = (id: string, position: number, width = 100): ImageCard => ({ id, position, src, width });

test("a read reply's cards: only well-formed ones within the text, each id once", () => {
  const rows: [unknown, string[]][] = [
    [[card("a", 0), card("b", 10)], ["a", "b"]],
    [[card("a", 11)], []],
    [[card("a", 1), card("a", 2)], ["a"]],
    [[{ ...card("a", 1), width: 0 }, { ...card("b", 1), width: 4097 }, { ...card("c", 1), width: 4096 }], ["c"]],
    [[{ ...card("a b", 1) }, { ...card("x", 1.5) }, { ...card("y", -1) }, { id: "z", position: 1, width: 3 }], []],
    [null, []],
    ["cards", []],
  ];
  for (const [reply, ids] of rows) assert.deepEqual(cardsFromReply(reply, 10).map((c) => c.id), ids, JSON.stringify(reply));
  assert.equal(cardsFromReply(Array.from({ length: 30 }, (_, i) => card(`c${i}`, 0)), 0).length, 24);
});

test("cards follow the text: typed at a card's place it stays ahead, a deletion takes it along", () => {
  let state = EditorState.create({ doc: "0123456789", extensions: [cardsField] });
  state = state.update({ effects: setCards.of([card("before", 2), card("at", 5), card("inside", 7)]) }).state;
  state = state.update({ changes: { from: 5, insert: "xx" } }).state;
  assert.deepEqual(cardsOf(state).map((c) => [c.id, c.position]), [["before", 2], ["at", 7], ["inside", 9]]);
  state = state.update({ changes: { from: 8, to: 11 } }).state;
  assert.deepEqual(cardsOf(state).map((c) => c.position), [2, 7, 8]);
  state = state.update({ changes: { from: 0, insert: "ab" } }).state;
  assert.deepEqual(cardsOf(state).map((c) => c.position), [4, 9, 10]);
});

test("add, resize within bounds, remove; stored in position order", () => {
  let state = EditorState.create({ doc: "abc", extensions: [cardsField] });
  state = state.update({ effects: [addCard.of(card("late", 3)), addCard.of(card("early", 0))] }).state;
  state = state.update({ effects: resizeCard.of({ id: "late", width: 99999 }) }).state;
  state = state.update({ effects: resizeCard.of({ id: "early", width: 3.4 }) }).state;
  assert.deepEqual(cardsForStore(cardsOf(state)).map((c) => [c.id, c.width]), [["early", 24], ["late", 4096]]);
  state = state.update({ effects: removeCard.of("late") }).state;
  assert.deepEqual(cardsOf(state).map((c) => c.id), ["early"]);
});

test("new card ids fit the store's id rule", () => {
  for (const random of [() => 0, () => 0.999999, Math.random]) assert.match(newCardId(random), /^[A-Za-z0-9_-]{1,80}$/);
});
