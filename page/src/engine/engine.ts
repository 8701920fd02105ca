// Engine commands as the page runs them: one bridge request per command, the engine's own
// sentence as the error.

import type { Bridge } from "../bridge";

export const engineMissingText = "The engine is not part of this installation, so this tool cannot run.";

export type EngineReply = Record<string, unknown>;

export async function runEngine(bridge: Bridge, command: string, payload: Record<string, unknown>): Promise<EngineReply> {
  const reply = await bridge({ action: "vantorEngine", command, payload });
  if (typeof reply !== "object" || reply === null || Array.isArray(reply)) throw new Error(engineMissingText);
  const fields = reply as EngineReply;
  if (fields["available"] === false && Object.keys(fields).length === 1) throw new Error(engineMissingText);
  return fields;
}

export function textField(reply: EngineReply, key: string): string {
  const value = reply[key];
  return typeof value === "string" ? value : "";
}

export function numberField(reply: EngineReply, key: string): number {
  const value = reply[key];
  return typeof value === "number" ? value : 0;
}
