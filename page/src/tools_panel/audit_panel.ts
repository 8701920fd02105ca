// The security audit: choose a folder, then read the report: score, grade, checks, findings by
// severity (a click opens the file at its line) and the runtime-log clusters.

import type { Bridge } from "../bridge";
import { type EngineReply, runEngine } from "../engine/engine";
import { Dialog } from "../ui/dialog";
import { el } from "../ui/dom";

export interface AuditFinding {
  severity: string;
  category: string;
  rule: string;
  file: string;
  line: number;
  snippet: string;
  fix: string;
}

export const severityOrder = ["critical", "high", "medium", "low", "info"];

function records(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null) : [];
}

export function findingsBySeverity(reply: EngineReply): Map<string, AuditFinding[]> {
  const groups = new Map<string, AuditFinding[]>();
  for (const item of records(reply["findings"])) {
    const finding: AuditFinding = {
      severity: String(item["severity"] ?? "info"),
      category: String(item["category"] ?? ""),
      rule: String(item["rule"] ?? ""),
      file: String(item["file"] ?? ""),
      line: typeof item["line"] === "number" ? item["line"] : 0,
      snippet: String(item["snippet"] ?? ""),
      fix: String(item["fix"] ?? ""),
    };
    const list = groups.get(finding.severity) ?? [];
    list.push(finding);
    groups.set(finding.severity, list);
  }
  const rank = (severity: string) => {
    const at = severityOrder.indexOf(severity);
    return at < 0 ? severityOrder.length : at;
  };
  return new Map([...groups].sort((a, b) => rank(a[0]) - rank(b[0])));
}

// Errors the page met, for the report's runtime-log clusters.
export class RuntimeLog {
  private readonly entries: { level: string; source: string; message: string }[] = [];
  constructor(target: Window) {
    target.addEventListener("error", (event) => this.note("error", event.filename || "page", event.message));
    target.addEventListener("unhandledrejection", (event) => this.note("error", "page", String(event.reason)));
  }
  note(level: string, source: string, message: string): void {
    this.entries.push({ level, source, message });
    if (this.entries.length > 200) this.entries.shift();
  }
  get logs(): readonly { level: string; source: string; message: string }[] {
    return this.entries;
  }
}

export interface AuditHost {
  // Opens the scanned file at a line (1-based).
  openAt(path: string, line: number): void;
}

export async function chooseFolder(bridge: Bridge): Promise<string | null> {
  const chosen = await bridge({ action: "openProject" });
  return typeof chosen === "string" ? chosen : null;
}

export function openAuditPanel(bridge: Bridge, log: RuntimeLog, host: AuditHost): void {
  const dialog = new Dialog("Security Audit", "audit-dialog");
  const folderName = el("span", "dialog-key-name", ["No folder chosen"]);
  const report = el("div", "audit-report");
  let folder: string | null = null;
  const choose = el("button", "dialog-button", ["Choose Folder\u2026"]);
  choose.type = "button";
  choose.addEventListener("click", () => {
    void chooseFolder(bridge).then((path) => {
      if (path) {
        folder = path;
        folderName.textContent = path;
      }
    });
  });
  dialog.field("Folder", el("span", "dialog-row", [choose, folderName]));
  dialog.body.append(report);
  dialog.setButtons([
    { label: "Close", run: () => dialog.close() },
    {
      label: "Run Audit",
      primary: true,
      run: async () => {
        const reply = await dialog.busy(() =>
          runEngine(bridge, "audit", { scan_dir: folder, runtime_logs: log.logs }),
        );
        report.replaceChildren(...auditReport(reply, folder, host, () => dialog.close()));
      },
    },
  ]);
  dialog.open();
}

function auditReport(reply: EngineReply, folder: string | null, host: AuditHost, done: () => void): HTMLElement[] {
  const parts: HTMLElement[] = [
    el("div", "audit-score", [
      el("span", "audit-grade", [String(reply["grade"] ?? "")]),
      `Score ${String(reply["score"] ?? 0)} of 100 \u00B7 ${String(reply["files_scanned"] ?? 0)} files scanned`,
    ]),
  ];
  const checks = records(reply["checks"]);
  if (checks.length > 0)
    parts.push(
      el(
        "ul",
        "audit-checks",
        checks.map((check) => el("li", `audit-check ${String(check["status"] ?? "")}`, [`${String(check["name"] ?? "")}: ${String(check["detail"] ?? "")}`])),
      ),
    );
  for (const [severity, findings] of findingsBySeverity(reply)) {
    parts.push(el("h3", `audit-severity ${severity}`, [`${severity} (${findings.length})`]));
    parts.push(
      el(
        "ul",
        "audit-findings",
        findings.map((finding) => {
          const item = el("li", "audit-finding", [
            el("span", "audit-place", [`${finding.file}:${finding.line}`]),
            ` ${finding.rule} `,
            el("code", "audit-snippet", [finding.snippet]),
            el("div", "audit-fix", [finding.fix]),
          ]);
          if (folder) {
            item.title = "Open the file at this line";
            item.addEventListener("click", () => {
              done();
              host.openAt(`${folder.replace(/\/$/, "")}/${finding.file}`, finding.line);
            });
          }
          return item;
        }),
      ),
    );
  }
  const clusters = records(reply["bug_clusters"]);
  if (clusters.length > 0) {
    parts.push(el("h3", "audit-severity", ["Runtime-log clusters"]));
    parts.push(
      el(
        "ul",
        "audit-clusters",
        clusters.map((cluster) =>
          el("li", "audit-cluster", [
            `${String(cluster["severity"] ?? "")} \u00B7 ${String(cluster["kind"] ?? "")} \u00D7${String(cluster["count"] ?? 0)}: ${String(cluster["cause"] ?? "")}`,
            el("div", "audit-fix", [String(cluster["suggestion"] ?? "")]),
          ]),
        ),
      ),
    );
  }
  return parts;
}
