// The project's texts for a search, fetched once per file filter and kept until Refresh.

import type { Bridge, BridgeMessage } from "../bridge";
import type { IncludeFilter, SearchText } from "./search_query";

export interface FetchedTexts {
  texts: SearchText[];
  skipped: number;
}

export function readDocumentsReply(reply: unknown): FetchedTexts {
  const fields = (typeof reply === "object" && reply !== null ? reply : {}) as Record<string, unknown>;
  const rows = Array.isArray(fields["documents"]) ? fields["documents"] : [];
  const texts = rows.filter(
    (row): row is SearchText => typeof row?.name === "string" && typeof row?.path === "string" && typeof row?.text === "string",
  );
  return { texts, skipped: typeof fields["skipped"] === "number" ? fields["skipped"] : 0 };
}

export function filterKey(filter: IncludeFilter | null): string {
  return filter === null ? "" : JSON.stringify(filter);
}

export class SearchTexts {
  private key: string | null = null;
  private pending: Promise<FetchedTexts> | null = null;

  constructor(private readonly bridge: Bridge) {}

  // The texts for the filter: the ones fetched for it before, unless `fresh`.
  get(filter: IncludeFilter | null, fresh = false): Promise<FetchedTexts> {
    const key = filterKey(filter);
    if (!fresh && this.pending && this.key === key) return this.pending;
    this.key = key;
    const request: BridgeMessage = { action: "projectDocuments" };
    if (filter) request["searchFilter"] = filter;
    const pending = this.bridge(request).then(readDocumentsReply);
    pending.catch(() => {
      if (this.pending === pending) this.pending = null;
    });
    this.pending = pending;
    return pending;
  }

  forget(): void {
    this.pending = null;
    this.key = null;
  }
}
