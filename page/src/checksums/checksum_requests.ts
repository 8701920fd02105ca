// Checksums from the native side: of a text the page holds, or of a file the user picks there.

import type { Bridge } from "../bridge";

export const checksumAlgorithms = [
  { id: "md5", label: "MD5" },
  { id: "sha256", label: "SHA-256" },
  { id: "sha512", label: "SHA-512" },
] as const;
export type ChecksumAlgorithm = (typeof checksumAlgorithms)[number]["id"];

export interface Checksum {
  hash: string;
  name?: string; // the chosen file's name
}

function readChecksum(reply: unknown): Checksum | null {
  if (typeof reply !== "object" || reply === null) return null;
  const { hash, name } = reply as Record<string, unknown>;
  if (typeof hash !== "string") return null;
  return typeof name === "string" ? { hash, name } : { hash };
}

export async function textChecksum(bridge: Bridge, algorithm: ChecksumAlgorithm, text: string): Promise<Checksum | null> {
  return readChecksum(await bridge({ action: "dataHash", algorithm, text }));
}

// Null when the user closed the file picker without choosing.
export async function fileChecksum(bridge: Bridge, algorithm: ChecksumAlgorithm): Promise<Checksum | null> {
  return readChecksum(await bridge({ action: "dataHashFile", algorithm }));
}

// How a pasted expected value compares: blank ones are not judged; case and white space are
// ignored, as published checksums come in either case and with stray spaces.
export function expectedMatch(expected: string, hash: string): "none" | "match" | "mismatch" {
  const wanted = expected.replace(/\s+/g, "").toLowerCase();
  if (wanted === "" || hash === "") return "none";
  return wanted === hash.toLowerCase() ? "match" : "mismatch";
}
