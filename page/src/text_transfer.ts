// Long texts cross the bridge in parts: no message the size of a whole document is built on
// the page's thread, and the page handles the user's input between the parts.

import type { Bridge, BridgeMessage } from "./bridge";
import { textPartMissingText } from "./messages";

// About 8 M characters a part: a part's message is built and read in about 10 ms, and two are
// on their way at once, so the bridge's round trips overlap.
export const partLength = 8 * 1024 * 1024;
const partsInFlight = 2;

export interface TextPartsRef {
  id: string;
  count: number;
}

export type Progress = (done: number, total: number) => void;

// Never between the two halves of a surrogate pair: a part must be valid text on its own.
export function splitForTransfer(text: string, max: number = partLength): string[] {
  if (text.length <= max) return [text];
  const parts: string[] = [];
  let at = 0;
  while (at < text.length) {
    let end = Math.min(text.length, at + max);
    const last = text.charCodeAt(end - 1);
    // A part of one character's length takes the pair whole.
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end += end - 1 > at ? -1 : 1;
    parts.push(text.slice(at, end));
    at = end;
  }
  return parts;
}

export function readPartsRef(value: unknown): TextPartsRef | null {
  if (typeof value !== "object" || value === null) return null;
  const { id, count } = value as Record<string, unknown>;
  if (typeof id !== "string" || typeof count !== "number" || !Number.isInteger(count) || count < 0) return null;
  return { id, count };
}

let sent = 0;
function partsId(): string {
  sent += 1;
  return `in-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}-${sent}`;
}

// Sends each long string field of the request ahead in parts; the request then names the parts
// under the field's name + "Parts". Progress counts characters of all the fields moved.
export async function sendLongTexts(
  bridge: Bridge,
  request: BridgeMessage,
  keys: readonly string[],
  progress: Progress = () => {},
): Promise<BridgeMessage> {
  const long = keys.filter((key) => typeof request[key] === "string" && (request[key] as string).length > partLength);
  if (long.length === 0) return request;
  const total = long.reduce((sum, key) => sum + (request[key] as string).length, 0);
  let done = 0;
  const moved: BridgeMessage = { ...request };
  for (const key of long) {
    const parts = splitForTransfer(request[key] as string);
    const id = partsId();
    const waiting: Promise<unknown>[] = [];
    for (const [index, text] of parts.entries()) {
      const put = bridge({ action: "putTextPart", id, index, text }).then(() => {
        done += text.length;
        progress(done, total);
      });
      // A refusal is seen when its turn is awaited.
      put.catch(() => {});
      waiting.push(put);
      if (waiting.length >= partsInFlight) await waiting.shift();
    }
    await Promise.all(waiting);
    delete moved[key];
    moved[`${key}Parts`] = { id, count: parts.length };
  }
  return moved;
}

// Takes every part of a text the native side offered, in order.
export async function takeText(bridge: Bridge, ref: TextPartsRef, progress: Progress = () => {}): Promise<string> {
  const parts: string[] = [];
  const asked: Promise<unknown>[] = [];
  let next = 0;
  for (let index = 0; index < ref.count; index += 1) {
    while (next < ref.count && asked.length < partsInFlight) {
      const take = bridge({ action: "takeTextPart", id: ref.id, index: next });
      take.catch(() => {});
      asked.push(take);
      next += 1;
    }
    const part = await asked.shift();
    if (typeof part !== "string") throw new Error(textPartMissingText);
    parts.push(part);
    progress(index + 1, ref.count);
  }
  return parts.join("");
}
