// The save action's request and reply, as the native side reads and answers them.

import { encodingFromReply } from "./encodings";
import type { BridgeMessage } from "./bridge";
import { historyKey } from "./local_history/history_rows";
import type { SessionEdits } from "./session/text_edits";
import type { DocumentTab } from "./tab_model";

// Suggested name in the save panel for a document that has no file yet.
export function suggestedFileName(doc: DocumentTab): string {
  return doc.path === null ? `${doc.name}.txt` : doc.name;
}

// saveAs leaves "path" out, which makes the native side ask where to save.
export function saveRequest(doc: DocumentTab, text: string, openPaths: string[], saveAs: boolean): BridgeMessage {
  const request: BridgeMessage = {
    action: "save",
    text,
    encoding: doc.encoding,
    originalEncoding: doc.originalEncoding,
    name: suggestedFileName(doc),
    openPaths,
  };
  if (!saveAs && doc.path !== null) {
    request["path"] = doc.path;
    // The file's digest stands for the loaded text, which then need not cross again; with the
    // file's revision unchanged, it need not even be read again before the write.
    if (doc.digest) {
      request["originalDigest"] = doc.digest;
      if (doc.revision !== null) request["originalRevision"] = doc.revision;
    } else request["original"] = doc.original;
  } else {
    // The document's Local History follows it to the file it is saved as.
    request["historyKey"] = historyKey(doc);
  }
  return request;
}

// The same save with the text named as the window session's text of the document and the edits
// that make it of that, by session version; the native side answers sessionTextUnknownText when
// it holds none of those versions or the edit does not fit.
export function sessionSaveRequest(request: BridgeMessage, id: string, edits: SessionEdits): BridgeMessage {
  const { text: _text, ...rest } = request;
  return { ...rest, sessionDocument: id, textEdits: edits };
}

export type SaveOutcome =
  | { kind: "cancelled" }
  | {
      kind: "saved";
      path: string;
      name: string;
      encoding: string;
      revision: string | null;
      digest: string | null;
      overwrote: boolean;
    };

// The null object means the user cancelled the save panel.
export function readSaveReply(reply: unknown, requestedEncoding: string): SaveOutcome {
  if (typeof reply !== "object" || reply === null || Array.isArray(reply)) return { kind: "cancelled" };
  const fields = reply as Record<string, unknown>;
  const path = typeof fields["path"] === "string" ? fields["path"] : null;
  if (path === null) return { kind: "cancelled" };
  return {
    kind: "saved",
    path,
    name: typeof fields["name"] === "string" ? fields["name"] : path,
    encoding: encodingFromReply(fields["encoding"], requestedEncoding),
    revision: typeof fields["revision"] === "string" ? fields["revision"] : null,
    digest: typeof fields["digest"] === "string" ? fields["digest"] : null,
    overwrote: fields["overwrote"] === true,
  };
}
