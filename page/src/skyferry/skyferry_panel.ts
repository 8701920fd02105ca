// The Skyferry panel: whether the CLI is installed, Install Official CLI with its progress,
// the "Install at launch" switch, and the agent for a local port with its output.

import type { Bridge } from "../bridge";
import { fromBase64 } from "../terminal/bytes";
import { endLine, type PollReply } from "../terminal/session_driver";
import { el } from "../ui/dom";
import { elapsedText, isLauncherState, type LauncherState, portNumber, stateLines } from "./skyferry_state";

const agent_poll_ms = 100;

function button(label: string): HTMLButtonElement {
  const node = el("button", "prefs-button", [label]);
  node.type = "button";
  return node;
}

function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

export class SkyferryPanel {
  readonly element: HTMLElement;
  private readonly state: HTMLElement;
  private readonly error: HTMLElement;
  private readonly installButton: HTMLButtonElement;
  private readonly progress: HTMLElement;
  private readonly elapsed: HTMLElement;
  private readonly onLaunch: HTMLInputElement;
  private readonly port: HTMLInputElement;
  private readonly startButton: HTMLButtonElement;
  private readonly stopButton: HTMLButtonElement;
  private readonly log: HTMLElement;
  private readonly exit: HTMLElement;
  private agent: string | null = null;
  private installing = false;
  private readonly stdout = new TextDecoder();
  private readonly stderr = new TextDecoder();

  constructor(private readonly bridge: Bridge) {
    this.state = el("div", "skyferry-state");
    this.state.setAttribute("aria-live", "polite");
    this.error = el("p", "snippet-message skyferry-error");
    this.error.setAttribute("role", "alert");
    this.installButton = button("Install Official CLI");
    this.installButton.addEventListener("click", () => void this.install());
    this.progress = el("progress", "skyferry-progress");
    this.progress.hidden = true;
    this.elapsed = el("span", "prefs-note skyferry-elapsed");
    this.onLaunch = el("input", "skyferry-on-launch");
    this.onLaunch.type = "checkbox";
    this.onLaunch.addEventListener("change", () => void this.setOnLaunch());
    this.port = el("input", "skyferry-port");
    this.port.inputMode = "numeric";
    this.port.placeholder = "Port";
    this.port.addEventListener("keydown", (event) => {
      if (event.key === "Enter") void this.startAgent();
    });
    this.startButton = button("Start Agent");
    this.startButton.addEventListener("click", () => void this.startAgent());
    this.stopButton = button("Stop");
    this.stopButton.disabled = true;
    this.stopButton.addEventListener("click", () => void this.stopAgent());
    this.log = el("pre", "skyferry-log");
    this.log.setAttribute("aria-label", "Agent output");
    this.exit = el("p", "prefs-note skyferry-exit");
    const done = button("Done");
    done.addEventListener("click", () => this.close());

    const dialog = el("div", "prefs-dialog skyferry-dialog", [
      el("h1", "prefs-title", ["Skyferry"]),
      this.state,
      el("div", "prefs-row", [this.installButton, this.progress, this.elapsed]),
      this.error,
      el("label", "prefs-row skyferry-switch", [this.onLaunch, "Install at launch"]),
      el("h2", "skyferry-heading", ["Agent"]),
      el("div", "prefs-row", [this.port, this.startButton, this.stopButton]),
      this.log,
      this.exit,
      el("div", "prefs-actions", [done]),
    ]);
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-label", "Skyferry");
    this.element = el("div", "prefs-overlay skyferry-overlay", [dialog]);
    this.element.hidden = true;
    this.element.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        this.close();
      }
    });
  }

  get isOpen(): boolean {
    return !this.element.hidden;
  }

  open(): void {
    this.element.hidden = false;
    this.installButton.focus();
    void this.refresh();
  }

  close(): void {
    this.element.hidden = true;
  }

  toggle(): void {
    if (this.isOpen) this.close();
    else this.open();
  }

  // The status waits behind a running install on the same queue: say so meanwhile.
  private async refresh(): Promise<void> {
    this.showLines(["Checking\u2026"]);
    try {
      this.onLaunch.checked = (await this.bridge({ action: "skyferryInstallOnLaunch" })) === true;
      this.show(await this.bridge({ action: "skyferryStatus" }));
    } catch (reason) {
      this.showLines([]);
      this.error.textContent = messageOf(reason);
    }
  }

  private show(reply: unknown): void {
    if (!isLauncherState(reply)) return;
    const state: LauncherState = reply;
    this.showLines(stateLines(state));
    this.error.textContent = state.setupError ?? "";
  }

  private showLines(lines: string[]): void {
    this.state.replaceChildren(...lines.map((line) => el("p", "skyferry-line", [line])));
  }

  private async install(): Promise<void> {
    if (this.installing) return;
    this.installing = true;
    this.error.textContent = "";
    this.setInstallBusy(true);
    const started = Date.now();
    const clock = setInterval(() => (this.elapsed.textContent = elapsedText(Date.now() - started)), 1000);
    this.elapsed.textContent = elapsedText(0);
    try {
      this.show(await this.bridge({ action: "skyferryInstall" }));
    } catch (reason) {
      this.error.textContent = messageOf(reason);
    } finally {
      clearInterval(clock);
      this.installing = false;
      this.setInstallBusy(false);
    }
  }

  private setInstallBusy(busy: boolean): void {
    this.progress.hidden = !busy;
    this.installButton.disabled = busy;
    this.onLaunch.disabled = busy;
    if (!busy) this.elapsed.textContent = "";
  }

  private async setOnLaunch(): Promise<void> {
    const wanted = this.onLaunch.checked;
    try {
      this.onLaunch.checked = (await this.bridge({ action: "skyferrySetInstallOnLaunch", enabled: wanted })) === true;
    } catch (reason) {
      this.onLaunch.checked = !wanted;
      this.error.textContent = messageOf(reason);
    }
  }

  private async startAgent(): Promise<void> {
    if (this.agent) return;
    const port = portNumber(this.port.value);
    this.log.replaceChildren();
    this.exit.textContent = "";
    this.error.textContent = "";
    this.startButton.disabled = true;
    try {
      const reply = (await this.bridge({ action: "skyferryStart", port: port ?? this.port.value.trim() })) as {
        id?: unknown;
      };
      if (typeof reply?.id !== "string") throw new Error("The agent did not start.");
      this.agent = reply.id;
      this.stopButton.disabled = false;
      void this.pollAgent(reply.id);
    } catch (reason) {
      this.error.textContent = messageOf(reason);
      this.startButton.disabled = false;
    }
  }

  private async stopAgent(): Promise<void> {
    if (this.agent) await this.bridge({ action: "codingStop", id: this.agent }).catch(() => undefined);
  }

  private async pollAgent(id: string): Promise<void> {
    for (;;) {
      let reply: PollReply;
      try {
        reply = (await this.bridge({ action: "codingPoll", id })) as PollReply;
      } catch (reason) {
        this.exit.textContent = messageOf(reason);
        break;
      }
      this.append(this.stdout.decode(fromBase64(reply.data), { stream: reply.running }), false);
      if (reply.stderr) this.append(this.stderr.decode(fromBase64(reply.stderr), { stream: reply.running }), true);
      if (!reply.running) {
        this.exit.textContent = endLine(reply);
        break;
      }
      await new Promise((resolve) => setTimeout(resolve, agent_poll_ms));
    }
    this.agent = null;
    this.stopButton.disabled = true;
    this.startButton.disabled = false;
  }

  // Output is text, never markup.
  private append(text: string, isError: boolean): void {
    if (!text) return;
    const piece = el("span", isError ? "skyferry-stderr" : "", [text]);
    this.log.append(piece);
    this.log.scrollTop = this.log.scrollHeight;
  }
}
