// The document encodings by the wire names the native side reads and answers.

export interface EncodingRow {
  readonly wireName: string;
  readonly displayName: string;
}

export const encodings: readonly EncodingRow[] = [
  { wireName: "utf8", displayName: "UTF-8" },
  { wireName: "utf8-bom", displayName: "UTF-8 with BOM" },
  { wireName: "utf16-le", displayName: "UTF-16 LE" },
  { wireName: "utf16-le-bom", displayName: "UTF-16 LE with BOM" },
  { wireName: "utf16-be", displayName: "UTF-16 BE" },
  { wireName: "utf16-be-bom", displayName: "UTF-16 BE with BOM" },
  { wireName: "windows-1252", displayName: "Windows-1252" },
  { wireName: "iso-8859-1", displayName: "ISO-8859-1" },
];

// New documents and replies that name no encoding are UTF-8, as the native side assumes.
export const defaultEncoding = "utf8";

export function isWireName(value: unknown): value is string {
  return typeof value === "string" && encodings.some((row) => row.wireName === value);
}

export function displayName(wireName: string): string {
  return encodings.find((row) => row.wireName === wireName)?.displayName ?? wireName;
}

// An encoding read from a reply: exact wire names only, anything else falls back.
export function encodingFromReply(value: unknown, fallback: string = defaultEncoding): string {
  return isWireName(value) ? value : fallback;
}
