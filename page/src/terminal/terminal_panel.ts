// The bottom panel of terminal tabs (Ctrl+`): shells, the project's Build and Run commands and
// its debug adapter settings. Running ids stay in the page's session, so a page that was
// replaced re-attaches to its processes.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { TerminalTab } from "./terminal_tab";

const session_key = "gwpp.terminalSessions";

export interface TerminalPanelHost {
  bridge: Bridge;
  // The saved path of the document in front, if any.
  activePath(): string | null;
  message(kind: "error" | "warning" | "info", text: string): void;
}

interface StoredSession {
  id: string;
  title: string;
}

interface DebugSettings {
  executable?: unknown;
  arguments?: unknown;
  launch?: unknown;
}

interface Tasks {
  build: string;
  run: string;
}

function field(label: string, input: HTMLElement): HTMLLabelElement {
  return el("label", "terminal-field", [label, input]);
}

export class TerminalPanel {
  readonly element = el("section", "terminal-panel");
  private readonly tabs: TerminalTab[] = [];
  private readonly strip = el("div", "terminal-tabs");
  private readonly screens = el("div", "terminal-screens");
  private readonly form = el("form", "terminal-form");
  private active: TerminalTab | null = null;
  private tasks: Tasks = { build: "", run: "" };

  constructor(private readonly host: TerminalPanelHost) {
    this.element.hidden = true;
    const button = (label: string, action: () => void) => {
      const b = el("button", "terminal-action", [label]);
      b.type = "button";
      b.addEventListener("click", action);
      return b;
    };
    const actions = el("div", "terminal-actions", [
      button("New Terminal", () => void this.newTerminal("terminal")),
      button("Terminal Here", () => void this.newTerminal("terminalHere")),
      button("Build", () => void this.runTask("build")),
      button("Run", () => void this.runTask("run")),
      button("Stop", () => this.active?.stop()),
      button("Tasks…", () => void this.editTasks()),
      button("Debugger…", () => void this.editDebugger()),
    ]);
    this.form.hidden = true;
    this.element.append(el("div", "terminal-header", [this.strip, actions]), this.form, this.screens);
    new ResizeObserver(() => this.active?.refit()).observe(this.screens);
    this.reattach();
  }

  get visible(): boolean {
    return !this.element.hidden;
  }

  toggle(): void {
    this.element.hidden = !this.element.hidden;
    if (this.element.hidden) return;
    if (this.tabs.length === 0) void this.newTerminal("terminal");
    else this.show(this.active ?? this.tabs[0]);
  }

  // The page's command keys pass by a focused terminal, which takes Ctrl+letters itself.
  ownsKey(event: KeyboardEvent): boolean {
    if (event.ctrlKey && !event.altKey && !event.shiftKey && event.code === "Backquote") {
      event.preventDefault();
      event.stopPropagation();
      this.toggle();
      return true;
    }
    const target = event.target;
    return target instanceof Node && this.screens.contains(target);
  }

  async newTerminal(kind: "terminal" | "terminalHere"): Promise<void> {
    const request: Record<string, unknown> = {};
    let title = "Terminal";
    if (kind === "terminalHere") {
      const path = this.host.activePath();
      if (path === null) return this.host.message("warning", "Save this file before opening its folder in Terminal.");
      request.path = path;
      title = path.split("/").slice(-2, -1)[0] || "/";
    }
    await this.start(kind, title, request);
  }

  async runTask(which: keyof Tasks): Promise<void> {
    await this.loadTasks();
    const command = this.tasks[which];
    if (!command.trim()) {
      await this.editTasks();
      return this.host.message("info", `Enter a ${which} command for this project.`);
    }
    await this.start("command", which === "build" ? "Build" : "Run", { command });
  }

  private async start(kind: string, title: string, extra: Record<string, unknown>): Promise<void> {
    this.element.hidden = false;
    const tab = this.addTab(title);
    const size = tab.open();
    tab.focus();
    try {
      const reply = (await this.host.bridge({ action: "codingStart", kind, ...size, ...extra })) as { id: string };
      tab.attach(reply.id);
      this.remember();
    } catch (error) {
      this.closeTab(tab);
      this.host.message("error", error instanceof Error ? error.message : String(error));
    }
  }

  private addTab(title: string): TerminalTab {
    const tab = new TerminalTab(
      {
        bridge: this.host.bridge,
        copy: (text) => void this.host.bridge({ action: "clipboardWrite", text }).catch(() => {}),
        paste: async () => (navigator.clipboard ? navigator.clipboard.readText().catch(() => null) : null),
        ended: () => this.remember(),
      },
      title,
    );
    const close = el("span", "terminal-tab-close", ["×"]);
    close.addEventListener("click", (event) => {
      event.stopPropagation();
      tab.stop();
      this.closeTab(tab);
    });
    tab.button.append(close);
    tab.button.addEventListener("click", () => this.show(tab));
    this.tabs.push(tab);
    this.strip.append(tab.button);
    this.screens.append(tab.element);
    this.show(tab);
    return tab;
  }

  private show(tab: TerminalTab): void {
    this.active = tab;
    for (const other of this.tabs) {
      other.element.hidden = other !== tab;
      other.button.classList.toggle("active", other === tab);
    }
    tab.refit();
    tab.focus();
  }

  private closeTab(tab: TerminalTab): void {
    const index = this.tabs.indexOf(tab);
    if (index < 0) return;
    this.tabs.splice(index, 1);
    tab.button.remove();
    tab.element.remove();
    tab.dispose();
    this.remember();
    if (this.active === tab) {
      this.active = null;
      const next = this.tabs[Math.min(index, this.tabs.length - 1)];
      if (next) this.show(next);
    }
  }

  private remember(): void {
    const running: StoredSession[] = [];
    for (const tab of this.tabs) if (tab.id !== null && tab.running) running.push({ id: tab.id, title: tab.title });
    try {
      sessionStorage.setItem(session_key, JSON.stringify(running));
    } catch {
      // Without session storage a replaced page only loses its tabs, not the processes' end.
    }
  }

  private reattach(): void {
    let stored: StoredSession[] = [];
    try {
      stored = JSON.parse(sessionStorage.getItem(session_key) ?? "[]") as StoredSession[];
    } catch {
      stored = [];
    }
    if (!Array.isArray(stored) || stored.length === 0) return;
    this.element.hidden = false;
    for (const session of stored) {
      if (typeof session?.id !== "string") continue;
      const tab = this.addTab(String(session.title ?? "Terminal"));
      tab.open();
      tab.attach(session.id);
    }
  }

  private async loadTasks(): Promise<void> {
    try {
      const reply = (await this.host.bridge({ action: "codingTasks" })) as Partial<Tasks>;
      this.tasks = { build: String(reply?.build ?? ""), run: String(reply?.run ?? "") };
    } catch (error) {
      this.host.message("error", error instanceof Error ? error.message : String(error));
    }
  }

  private openForm(children: HTMLElement[], save: () => Promise<unknown>): void {
    const saveButton = el("button", "terminal-action", ["Save"]);
    const cancel = el("button", "terminal-action", ["Cancel"]);
    cancel.type = "button";
    cancel.addEventListener("click", () => (this.form.hidden = true));
    this.form.replaceChildren(...children, el("div", "terminal-form-buttons", [saveButton, cancel]));
    this.form.onsubmit = (event) => {
      event.preventDefault();
      save().then(
        () => (this.form.hidden = true),
        (error: unknown) => this.host.message("error", error instanceof Error ? error.message : String(error)),
      );
    };
    this.element.hidden = false;
    this.form.hidden = false;
  }

  async editTasks(): Promise<void> {
    await this.loadTasks();
    const build = el("input", "terminal-input");
    const run = el("input", "terminal-input");
    build.name = "build";
    run.name = "run";
    build.value = this.tasks.build;
    run.value = this.tasks.run;
    this.openForm([field("Build", build), field("Run", run)], async () => {
      await this.host.bridge({ action: "codingTasksSave", build: build.value, run: run.value });
      this.tasks = { build: build.value, run: run.value };
    });
  }

  async editDebugger(): Promise<void> {
    let stored: DebugSettings | null;
    try {
      stored = (await this.host.bridge({ action: "codingDebugSettings" })) as DebugSettings | null;
    } catch (error) {
      return this.host.message("error", error instanceof Error ? error.message : String(error));
    }
    const executable = el("input", "terminal-input");
    const args = el("textarea", "terminal-input");
    const launch = el("textarea", "terminal-input");
    executable.value = typeof stored?.executable === "string" ? stored.executable : "python";
    args.value = Array.isArray(stored?.arguments) ? stored.arguments.join("\n") : "";
    launch.value = JSON.stringify(stored?.launch ?? {}, null, 2);
    this.openForm(
      [field("Adapter (python or a path)", executable), field("Arguments, one a line", args), field("Launch settings (JSON)", launch)],
      async () => {
        let parsed: unknown;
        try {
          parsed = JSON.parse(launch.value);
        } catch {
          throw new Error("Enter a debugger adapter and its launch settings.");
        }
        const settings = {
          executable: executable.value,
          arguments: args.value.split("\n").filter((line) => line !== ""),
          launch: parsed,
        };
        await this.host.bridge({ action: "codingDebugSettingsSave", settings });
      },
    );
  }
}
