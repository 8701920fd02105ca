// Line and e-mail tools on the document or its selection: the engine's line transforms, e-mail
// cleaning, extraction and packing by domain. The result replaces the selection (or the whole
// text) as one undoable change, or opens in a new tab.

import type { Bridge } from "../bridge";
import { type EngineReply, runEngine, textField } from "../engine/engine";
import { checkbox, choice, Dialog, textInput } from "../ui/dialog";

export interface TextTarget {
  // The selection of the shown tab, or its whole text when nothing is selected.
  selectionOrAll(): { from: number; to: number; text: string };
  replace(from: number, to: number, text: string): void;
  openText(text: string): void;
}

export interface LineTool {
  id: string;
  label: string;
  command: string;
  // Extra fields the tool asks for.
  query?: boolean;
  domains?: boolean;
}

export const lineTools: readonly LineTool[] = [
  { id: "sort_alpha", label: "Sort Lines A\u2013Z", command: "transform_lines" },
  { id: "sort_alpha_desc", label: "Sort Lines Z\u2013A", command: "transform_lines" },
  { id: "sort_num", label: "Sort Lines by Number", command: "transform_lines" },
  { id: "dedupe", label: "Remove Duplicate Lines", command: "transform_lines" },
  { id: "remove_empty", label: "Remove Empty Lines", command: "transform_lines" },
  { id: "keep", label: "Keep Lines Matching\u2026", command: "transform_lines", query: true },
  { id: "remove", label: "Remove Lines Matching\u2026", command: "transform_lines", query: true },
  { id: "clean_emails", label: "Clean E-mail List\u2026", command: "clean_emails", domains: true },
  { id: "extract_emails", label: "Extract E-mail Addresses\u2026", command: "extract_emails", query: true },
  { id: "pack_domains", label: "Group E-mails by Domain", command: "pack_domains" },
];

export interface LineToolOptions {
  query: string;
  caseSensitive: boolean;
  useRegex: boolean;
  removeDomains: string[];
  deduplicate: boolean;
}

export function lineToolRequest(tool: LineTool, text: string, options: LineToolOptions): Record<string, unknown> {
  switch (tool.command) {
    case "transform_lines":
      return { text, mode: tool.id, query: options.query, case_sensitive: options.caseSensitive, use_regex: options.useRegex };
    case "clean_emails":
      return { text, deduplicate: options.deduplicate, remove_domains: options.removeDomains, sort: true };
    case "extract_emails":
      return { text, filter: options.query, deduplicate: options.deduplicate };
    default:
      return { text };
  }
}

function lines(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

// The text a tool's reply stands for.
export function lineToolResult(tool: LineTool, reply: EngineReply): string {
  if (tool.command === "extract_emails") return lines(reply["emails"]).join("\n");
  if (tool.command === "pack_domains") {
    const groups = Array.isArray(reply["groups"]) ? reply["groups"] : [];
    const parts = groups.map((group) => {
      const fields = (group ?? {}) as Record<string, unknown>;
      return [`# ${String(fields["label"] ?? "")}`, ...lines(fields["emails"])].join("\n");
    });
    const other = lines(reply["other"]);
    if (other.length > 0) parts.push(["# other", ...other].join("\n"));
    return parts.join("\n\n");
  }
  return textField(reply, "text");
}

export class LineTools {
  constructor(
    private readonly bridge: Bridge,
    private readonly target: TextTarget,
  ) {}

  async run(tool: LineTool, options: LineToolOptions, inNewTab: boolean): Promise<void> {
    const range = this.target.selectionOrAll();
    const reply = await runEngine(this.bridge, tool.command, lineToolRequest(tool, range.text, options));
    const result = lineToolResult(tool, reply);
    if (inNewTab) this.target.openText(result);
    else this.target.replace(range.from, range.to, result);
  }

  // Tools without options run at once; the others ask first.
  open(tool: LineTool): Dialog | null {
    const dialog = new Dialog(tool.label.replace("\u2026", ""), "line-tool-dialog");
    const query = textInput("text", tool.command === "extract_emails" ? "optional filter" : "text or pattern");
    const caseSensitive = checkbox();
    const useRegex = checkbox();
    const domains = textInput("text", "example.com, example.org");
    const deduplicate = checkbox();
    deduplicate.checked = true;
    const place = choice([
      ["replace", "Replace the selection"],
      ["tab", "Open in a new tab"],
    ]);
    if (tool.query) dialog.field(tool.command === "extract_emails" ? "Only addresses containing" : "Lines containing", query);
    if (tool.id === "keep" || tool.id === "remove") {
      dialog.field("Match case", caseSensitive);
      dialog.field("Regular expression", useRegex);
    }
    if (tool.domains) dialog.field("Remove domains", domains);
    if (tool.command === "clean_emails" || tool.command === "extract_emails") dialog.field("Remove duplicates", deduplicate);
    dialog.field("Result", place);
    dialog.setButtons([
      { label: "Cancel", run: () => dialog.close() },
      {
        label: "Run",
        primary: true,
        run: async () => {
          const options: LineToolOptions = {
            query: query.value,
            caseSensitive: caseSensitive.checked,
            useRegex: useRegex.checked,
            removeDomains: domains.value.split(/[\s,]+/).filter((d) => d !== ""),
            deduplicate: deduplicate.checked,
          };
          await dialog.busy(() => this.run(tool, options, place.value === "tab"));
          dialog.close();
        },
      },
    ]);
    dialog.open();
    return dialog;
  }
}
