// What the TypeScript worker holds of each document: the text goes whole the first time, then
// each request carries only the stretch changed since the text the worker was last given.

import type { Text } from "@codemirror/state";
import { editBetween, TextVersion } from "../session/text_edits";
import type { DocumentText } from "../workers/tools/typescript_service";

export class WorkerTexts {
  private readonly sent = new Map<string, TextVersion>();

  // Called as the request goes: the worker takes requests in the order they are posted.
  next(path: string, doc: Text): DocumentText {
    // The editor's offsets count one unit per line break, as the text written with "\n".
    const version = new TextVersion(doc, "\n");
    const edit = editBetween(this.sent.get(path), version);
    this.sent.set(path, version);
    return edit ?? doc.toString();
  }

  // Whether the next request about `path` can carry only what changed.
  holds(path: string): boolean {
    return this.sent.has(path);
  }

  // After a request failed, or the worker was given other texts: the next request sends all.
  forget(path?: string): void {
    if (path === undefined) this.sent.clear();
    else this.sent.delete(path);
  }
}
