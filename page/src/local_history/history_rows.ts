// Local History as the native side keeps it: a document's key and its snapshot rows.

export interface Snapshot {
  id: string;
  name: string;
  text: string;
  time: number; // seconds since 1970
}

// A document's history belongs to its file, else (never saved) to the document itself.
export function historyKey(doc: { id: string; path: string | null }): string {
  return doc.path ?? doc.id;
}

export function readHistoryReply(reply: unknown): Snapshot[] {
  if (!Array.isArray(reply)) return [];
  return reply
    .filter((row) => typeof row?.text === "string")
    .map((row) => ({
      id: typeof row.id === "string" ? row.id : "",
      name: typeof row.name === "string" ? row.name : "",
      text: row.text as string,
      time: typeof row.time === "number" ? row.time : 0,
    }));
}

export function snapshotLabel(snapshot: Snapshot, locale?: string): string {
  return new Date(snapshot.time * 1000).toLocaleString(locale, { dateStyle: "medium", timeStyle: "medium" });
}
