// The editor side of snippets: a trigger followed by Tab, or a pick from the completion list,
// replaces the trigger by the snippet's body, inserted literally.

import { autocompletion, type CompletionContext, type CompletionResult, type CompletionSource } from "@codemirror/autocomplete";
import { Prec, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { snippetForWord, type UserSnippet, wordBefore } from "./user_snippets";

export interface SnippetSource {
  // The snippets that apply to the document shown now.
  current(): UserSnippet[];
}

function insertBody(view: EditorView, from: number, to: number, body: string): void {
  // The body's own line breaks become the document's, nothing else is read into it.
  const text = view.state.toText(body);
  view.dispatch({
    changes: { from, to, insert: text },
    selection: { anchor: from + text.length },
    userEvent: "input.complete",
    scrollIntoView: true,
  });
}

export function expandSnippetAtCursor(view: EditorView, list: UserSnippet[]): boolean {
  const range = view.state.selection.main;
  if (!range.empty || view.state.selection.ranges.length > 1) return false;
  const line = view.state.doc.lineAt(range.head);
  const word = wordBefore(line.text.slice(0, range.head - line.from));
  const snippet = snippetForWord(list, word);
  if (!snippet) return false;
  insertBody(view, range.head - word.length, range.head, snippet.body);
  return true;
}

// One completion list for the editor: the snippets, then the other sources given.
export function snippetCompletion(source: SnippetSource, others: readonly CompletionSource[] = []): Extension {
  const complete = (context: CompletionContext): CompletionResult | null => {
    const word = context.matchBefore(/[A-Za-z_][A-Za-z0-9_-]*/);
    if (!word || (word.from === word.to && !context.explicit)) return null;
    const options = source.current().map((snippet) => ({
      label: snippet.trigger,
      detail: snippet.name,
      type: "text",
      apply: (view: EditorView, _c: unknown, from: number, to: number) => insertBody(view, from, to, snippet.body),
    }));
    return options.length ? { from: word.from, options, validFor: /^[A-Za-z0-9_-]*$/ } : null;
  };
  return [
    autocompletion({ override: [complete, ...others], activateOnTyping: true, defaultKeymap: true }),
    // Ahead of indentation: Tab after a trigger expands it, else Tab indents as before.
    Prec.highest(keymap.of([{ key: "Tab", run: (view) => expandSnippetAtCursor(view, source.current()) }])),
  ];
}
