// The checksums panel: MD5, SHA-256 or SHA-512 of the document (its selection when there is
// one) or of a chosen file; the hex digest with Copy, and an expected value that turns green
// when it matches and red when it does not.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { OverlayPanel, panelButton as button, panelField as field } from "../ui/overlay_panel";
import {
  type ChecksumAlgorithm,
  checksumAlgorithms,
  expectedMatch,
  fileChecksum,
  textChecksum,
} from "./checksum_requests";

export interface ChecksumSource {
  // The selection's text when something is selected, else the whole document; null: no document.
  documentText(): { text: string; selection: boolean } | null;
}

export class ChecksumsPanel extends OverlayPanel {
  private readonly algorithm: HTMLSelectElement;
  private readonly documentButton: HTMLButtonElement;
  private readonly fileButton: HTMLButtonElement;
  private readonly copyButton: HTMLButtonElement;
  private readonly source: HTMLElement;
  private readonly hex: HTMLElement;
  private readonly expected: HTMLInputElement;
  private readonly message: HTMLElement;
  private hash = "";

  constructor(
    private readonly bridge: Bridge,
    private readonly input: ChecksumSource,
  ) {
    super("Checksum", { name: "checksums" });
    this.algorithm = el("select", "checksum-algorithm");
    for (const { id, label } of checksumAlgorithms) {
      const option = el("option", "", [label]);
      option.value = id;
      this.algorithm.append(option);
    }
    this.algorithm.value = "sha256";
    this.documentButton = button("prefs-button", "This Document");
    this.documentButton.addEventListener("click", () => void this.ofDocument());
    this.fileButton = button("prefs-button", "Choose File\u2026");
    this.fileButton.addEventListener("click", () => void this.ofFile());
    this.source = el("p", "prefs-note checksum-source");
    this.hex = el("code", "checksum-hex");
    this.copyButton = button("prefs-button", "Copy");
    this.copyButton.addEventListener("click", () => void this.copy());
    this.expected = el("input", "checksum-expected");
    this.expected.placeholder = "Expected checksum";
    this.expected.spellcheck = false;
    this.expected.addEventListener("input", () => this.judge());
    this.message = el("p", "snippet-message");
    this.message.setAttribute("role", "alert");
    this.fill(
      el("div", "prefs-row", [this.algorithm, this.documentButton, this.fileButton]),
      this.source,
      el("div", "prefs-row checksum-result", [this.hex, this.copyButton]),
      field("Expected", this.expected),
      this.message,
    );
    this.show("", "");
  }

  protected opened(): void {
    this.message.textContent = "";
    this.documentButton.focus();
  }

  private get chosen(): ChecksumAlgorithm {
    return this.algorithm.value as ChecksumAlgorithm;
  }

  private async ofDocument(): Promise<void> {
    const doc = this.input.documentText();
    if (!doc) return;
    const label = this.algorithm.selectedOptions[0]?.textContent ?? "";
    await this.compute(
      () => textChecksum(this.bridge, this.chosen, doc.text),
      () => `${label} of ${doc.selection ? "the selection" : "this document"}`,
    );
  }

  private async ofFile(): Promise<void> {
    const label = this.algorithm.selectedOptions[0]?.textContent ?? "";
    await this.compute(
      () => fileChecksum(this.bridge, this.chosen),
      (name) => `${label} of \u201c${name ?? ""}\u201d`,
    );
  }

  // Busy from the request to its answer: a large file takes a while.
  private async compute(
    ask: () => Promise<{ hash: string; name?: string } | null>,
    describe: (name?: string) => string,
  ): Promise<void> {
    this.message.textContent = "";
    this.setBusy(true);
    try {
      const result = await ask();
      if (result) this.show(result.hash, describe(result.name));
    } catch (reason) {
      this.message.textContent = reason instanceof Error ? reason.message : String(reason);
    } finally {
      this.setBusy(false);
    }
  }

  private setBusy(busy: boolean): void {
    this.element.querySelector(".checksums-dialog")?.setAttribute("aria-busy", String(busy));
    for (const control of [this.documentButton, this.fileButton, this.algorithm]) control.disabled = busy;
    if (busy) this.source.textContent = "Calculating\u2026";
    else if (!this.hash) this.source.textContent = "";
  }

  private show(hash: string, source: string): void {
    this.hash = hash;
    this.hex.textContent = hash;
    this.source.textContent = source;
    this.copyButton.disabled = hash === "";
    this.judge();
  }

  private judge(): void {
    this.expected.dataset.match = expectedMatch(this.expected.value, this.hash);
  }

  private async copy(): Promise<void> {
    if (!this.hash) return;
    try {
      await this.bridge({ action: "clipboardWrite", text: this.hash });
      this.message.textContent = "";
    } catch (reason) {
      this.message.textContent = reason instanceof Error ? reason.message : String(reason);
    }
  }
}
