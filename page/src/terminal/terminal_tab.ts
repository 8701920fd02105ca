// One terminal tab: the xterm screen, its fit to the panel and the process behind it.

import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { installStyleStandIns } from "./csp_document";
import { endLine, type PollReply, SessionDriver } from "./session_driver";

const resize_debounce_ms = 120;
const encoder = new TextEncoder();

export interface TabHost {
  bridge: Bridge;
  copy(text: string): void;
  paste(): Promise<string | null>;
  ended(tab: TerminalTab): void;
}

export class TerminalTab {
  readonly element = el("div", "terminal-screen");
  readonly button: HTMLButtonElement;
  readonly term: Terminal;
  private readonly fit = new FitAddon();
  private driver: SessionDriver | null = null;
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private status: string | null = null;

  constructor(
    private readonly host: TabHost,
    readonly title: string,
  ) {
    this.button = el("button", "terminal-tab", [title]);
    this.button.type = "button";
    installStyleStandIns();
    this.term = new Terminal({
      fontFamily: '"DejaVu Sans Mono", "Noto Sans Mono", monospace',
      fontSize: 13,
      scrollback: 5000,
      theme: { background: "#16110f", foreground: "#eadfd6", cursor: "#e39b5b" },
    });
    this.term.loadAddon(this.fit);
    this.term.attachCustomKeyEventHandler((event) => this.key(event));
    this.term.onData((text) => this.driver?.write(encoder.encode(text)));
    this.term.onBinary((text) => this.driver?.write(Uint8Array.from(text, (c) => c.charCodeAt(0))));
    this.term.onResize(() => this.scheduleResize());
    this.element.addEventListener("contextmenu", (event) => this.contextMenu(event));
  }

  get id(): string | null {
    return this.driver?.id ?? null;
  }

  get running(): boolean {
    return this.driver?.running ?? false;
  }

  // Opens the screen in the (visible) panel; the size it fits to is the start size.
  open(): { cols: number; rows: number } {
    this.term.open(this.element);
    this.refit();
    return { cols: this.term.cols, rows: this.term.rows };
  }

  attach(id: string): void {
    this.driver = new SessionDriver(this.host.bridge, id, {
      output: (bytes, done) => this.term.write(bytes, done),
      ended: (reply) => this.ended(reply),
      failed: (message) => this.term.write(`\r\n[${message}]\r\n`, () => this.host.ended(this)),
    });
    this.driver.start();
  }

  refit(): void {
    if (this.element.offsetParent === null) return;
    this.fit.fit();
  }

  focus(): void {
    this.term.focus();
  }

  stop(): void {
    void this.driver?.stop();
  }

  dispose(): void {
    this.driver?.dispose();
    this.term.dispose();
  }

  private ended(reply: PollReply): void {
    this.status = endLine(reply);
    this.term.write(`\r\n${this.status}\r\n`);
    this.button.classList.add(reply.status === 0 ? "ended" : "failed");
    this.button.title = this.status;
    this.host.ended(this);
  }

  private scheduleResize(): void {
    if (this.resizeTimer !== null) clearTimeout(this.resizeTimer);
    this.resizeTimer = setTimeout(() => {
      this.resizeTimer = null;
      if (this.driver?.running) void this.driver.resize(this.term.cols, this.term.rows).catch(() => {});
    }, resize_debounce_ms);
  }

  private copySelection(): void {
    const text = this.term.getSelection();
    if (text) this.host.copy(text);
  }

  private pasteClipboard(): void {
    void this.host.paste().then((text) => {
      if (text) this.term.paste(text);
    });
  }

  // Ctrl+Shift+C and Ctrl+Shift+V copy and paste; every other key goes to the process.
  private key(event: KeyboardEvent): boolean {
    if (event.type !== "keydown" || !event.ctrlKey || !event.shiftKey || event.altKey) return true;
    const key = event.key.toLowerCase();
    if (key === "c") this.copySelection();
    else if (key === "v") this.pasteClipboard();
    else return true;
    event.preventDefault();
    return false;
  }

  private contextMenu(event: MouseEvent): void {
    event.preventDefault();
    const menu = el("div", "terminal-menu");
    const item = (label: string, run: () => void) => {
      const button = el("button", "", [label]);
      button.type = "button";
      button.addEventListener("click", () => {
        menu.remove();
        run();
        this.focus();
      });
      return button;
    };
    menu.append(item("Copy", () => this.copySelection()), item("Paste", () => this.pasteClipboard()));
    menu.style.left = `${event.clientX}px`;
    menu.style.top = `${event.clientY}px`;
    document.body.append(menu);
    const close = () => {
      menu.remove();
      window.removeEventListener("mousedown", outside, true);
    };
    const outside = (down: MouseEvent) => {
      if (!menu.contains(down.target as Node)) close();
    };
    window.addEventListener("mousedown", outside, true);
  }
}
