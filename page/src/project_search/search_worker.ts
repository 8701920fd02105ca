// The search worker: holds the texts of one fetch and answers each query over them, so typing
// never waits for a search of the whole project.

import { makeMatcher, runQuery, type SearchOptions, type SearchText } from "./search_query";

export type WorkerRequest =
  | { type: "texts"; texts: SearchText[] }
  | { type: "query"; id: number; query: string; options: SearchOptions; limit: number };

let texts: SearchText[] = [];

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  if (request.type === "texts") {
    texts = request.texts;
    return;
  }
  const matcher = makeMatcher(request.query, request.options);
  if (!matcher.ok) {
    self.postMessage({ id: request.id, error: matcher.message });
    return;
  }
  self.postMessage({ id: request.id, result: runQuery(texts, matcher.pattern, request.limit) });
};
