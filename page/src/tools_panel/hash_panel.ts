// Hashes of a text (btc_hash) and the Merkle root of a list (btc_merkle), in a small panel.

import type { Bridge } from "../bridge";
import { type EngineReply, runEngine } from "../engine/engine";
import { choice, Dialog, textInput } from "../ui/dialog";
import { el } from "../ui/dom";

export const hashRows = [
  ["sha256", "SHA-256"],
  ["double_sha256", "Double SHA-256"],
  ["txid_reversed", "Reversed (txid order)"],
  ["ripemd160", "RIPEMD-160"],
  ["hash160", "HASH160"],
  ["hmac_sha512", "HMAC-SHA-512"],
  ["pbkdf2_sha512", "PBKDF2-HMAC-SHA-512"],
] as const;

export function hashRequest(input: string, encoding: string, hmacKey: string, salt: string, iterations: string, bytes: string): Record<string, unknown> {
  const request: Record<string, unknown> = { input, input_encoding: encoding };
  if (hmacKey !== "") request["hmac_key"] = hmacKey;
  if (salt !== "") {
    request["pbkdf2_salt"] = salt;
    if (iterations.trim() !== "") request["pbkdf2_iterations"] = Number(iterations);
    if (bytes.trim() !== "") request["pbkdf2_bytes"] = Number(bytes);
  }
  return request;
}

function resultTable(rows: [string, string][]): HTMLElement {
  return el(
    "div",
    "hash-results",
    rows.map(([label, value]) => el("div", "hash-row", [el("span", "hash-label", [label]), el("code", "hash-value", [value])])),
  );
}

export function openHashPanel(bridge: Bridge, text: string): void {
  const dialog = new Dialog("Hashes", "hash-dialog");
  const input = el("textarea", "dialog-text");
  input.value = text;
  const encoding = choice([
    ["utf8", "UTF-8 text"],
    ["hex", "Hexadecimal bytes"],
  ]);
  const hmacKey = textInput("password", "optional");
  const salt = textInput("text", "optional");
  const iterations = textInput("text", "2048");
  const bytes = textInput("text", "64");
  const results = el("div", "hash-output");
  dialog.field("Input", input);
  dialog.field("Input is", encoding);
  dialog.field("HMAC key", hmacKey);
  dialog.field("PBKDF2 salt", salt);
  dialog.field("PBKDF2 iterations", iterations);
  dialog.field("PBKDF2 bytes", bytes);
  dialog.body.append(results);
  const show = (reply: EngineReply) =>
    results.replaceChildren(
      resultTable(hashRows.filter(([key]) => typeof reply[key] === "string").map(([key, label]) => [label, reply[key] as string])),
    );
  dialog.setButtons([
    { label: "Close", run: () => dialog.close() },
    {
      label: "Merkle Root of Lines",
      run: async () => {
        const reply = await dialog.busy(() =>
          runEngine(bridge, "btc_merkle", { items: input.value.split(/\r?\n/), mode: encoding.value === "hex" ? "txid" : "text" }),
        );
        const levels = Array.isArray(reply["levels"]) ? (reply["levels"] as unknown[]) : [];
        results.replaceChildren(
          resultTable([
            ["Merkle root", String(reply["root"] ?? "")],
            ["Root (txid order)", String(reply["root_display_txid"] ?? "")],
            ["Leaves", String(reply["leaf_count"] ?? "")],
            ["Levels", String(levels.length)],
          ]),
        );
      },
    },
    {
      label: "Hash",
      primary: true,
      run: async () =>
        show(
          await dialog.busy(() =>
            runEngine(bridge, "btc_hash", hashRequest(input.value, encoding.value, hmacKey.value, salt.value, iterations.value, bytes.value)),
          ),
        ),
    },
  ]);
  dialog.open();
}
