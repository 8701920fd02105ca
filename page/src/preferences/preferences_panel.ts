// The preferences panel: application icon, motion, terminal opacity and the vault key file.
// Opened from the title strip's button or Ctrl+,; closed with Escape or its Done button.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";
import { OverlayPanel, panelButton as button } from "../ui/overlay_panel";
import {
  type AppPreferences,
  appIcons,
  type MotionMode,
  motionAllowed,
  motionModes,
  opacityRange,
  PreferenceStore,
  preferenceEvents,
} from "./app_preferences";
import { exportKey, fileName, importKey, type LoadedKey } from "./vault_key_file";

const motionLabels: Record<MotionMode, string> = { system: "System", on: "On", off: "Off" };

function section(title: string, ...content: Node[]): HTMLElement {
  return el("section", "prefs-section", [el("h2", "prefs-heading", [title]), ...content]);
}

export class PreferencesPanel extends OverlayPanel {
  private readonly store: PreferenceStore;
  private readonly iconButtons = new Map<string, HTMLButtonElement>();
  private readonly motionButtons = new Map<MotionMode, HTMLButtonElement>();
  private readonly opacity: HTMLInputElement;
  private readonly opacityValue: HTMLElement;
  private readonly keyStatus: HTMLElement;
  private readonly exportButton: HTMLButtonElement;
  private readonly message: HTMLElement;
  private readonly reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)");
  private current: AppPreferences = { icon: "notebook", motion: "system", terminalOpacity: 75 };
  private key: LoadedKey | null = null;

  constructor(private readonly bridge: Bridge) {
    super("Preferences", { doneClass: "prefs-button primary", closeOnBackdrop: true });
    this.store = new PreferenceStore(bridge);

    const icons = el("div", "prefs-icons");
    for (const icon of appIcons) {
      const picture = el("img", "prefs-icon-image");
      picture.src = icon.image;
      picture.alt = icon.label;
      const choice = el("button", "prefs-icon", [picture]);
      choice.type = "button";
      choice.title = icon.label;
      choice.dataset.icon = icon.id;
      choice.addEventListener("click", () => void this.change(() => this.store.setIcon(icon.id)));
      this.iconButtons.set(icon.id, choice);
      icons.append(choice);
    }

    const motion = el("div", "prefs-segments");
    for (const mode of motionModes) {
      const choice = button("prefs-segment", motionLabels[mode]);
      choice.dataset.motion = mode;
      choice.addEventListener("click", () => void this.change(() => this.store.setMotion(mode)));
      this.motionButtons.set(mode, choice);
      motion.append(choice);
    }

    this.opacity = el("input", "prefs-opacity");
    this.opacity.type = "range";
    this.opacity.min = String(opacityRange.min);
    this.opacity.max = String(opacityRange.max);
    this.opacity.step = "1";
    this.opacityValue = el("span", "prefs-opacity-value");
    this.opacity.addEventListener("input", () => (this.opacityValue.textContent = `${this.opacity.value} %`));
    this.opacity.addEventListener("change", () => {
      const percent = Number(this.opacity.value);
      void this.change(() => this.store.setTerminalOpacity(percent));
    });

    const importButton = button("prefs-button", "Import\u2026", "Read a .gwppkey or .pem private key file");
    importButton.addEventListener("click", () => void this.importKey());
    this.exportButton = button("prefs-button", "Export\u2026", "Save the private key to a file only you can read");
    this.exportButton.addEventListener("click", () => void this.exportKey());
    this.keyStatus = el("p", "prefs-note");

    this.message = el("p", "prefs-message");
    this.message.setAttribute("role", "alert");
    this.fill(
      section("Application Icon", icons),
      section("Motion", motion, el("p", "prefs-note", ["System follows the desktop\u2019s reduced-motion setting."])),
      section("Terminal Background", el("label", "prefs-row", ["Opacity", this.opacity, this.opacityValue])),
      section("Personal Vault Key", el("div", "prefs-row", [importButton, this.exportButton]), this.keyStatus),
      this.message,
    );

    for (const name of preferenceEvents) window.addEventListener(name, () => void this.reload());
    this.reducedMotion.addEventListener("change", () => this.applyToPage());
    this.showKey();
  }

  get preferences(): AppPreferences {
    return this.current;
  }

  // A section of another part of the page, after the panel's own.
  addSection(title: string, ...content: Node[]): void {
    this.message.before(section(title, ...content));
  }

  protected opened(): void {
    this.message.textContent = "";
    void this.reload();
    this.iconButtons.get(this.current.icon)?.focus();
  }

  // Reads all three again: at start, on opening and when another window changed one.
  async reload(): Promise<void> {
    try {
      this.current = await this.store.load();
      this.render();
    } catch (reason) {
      this.showError(reason);
    }
  }

  private async change(set: () => Promise<unknown>): Promise<void> {
    this.message.textContent = "";
    try {
      await set();
    } catch (reason) {
      this.showError(reason);
    }
    await this.reload();
  }

  private render(): void {
    for (const [id, choice] of this.iconButtons) choice.setAttribute("aria-pressed", String(id === this.current.icon));
    for (const [mode, choice] of this.motionButtons) choice.setAttribute("aria-pressed", String(mode === this.current.motion));
    this.opacity.value = String(this.current.terminalOpacity);
    this.opacityValue.textContent = `${this.current.terminalOpacity} %`;
    this.applyToPage();
  }

  // The page's own look follows the preferences at once.
  applyToPage(): void {
    const root = document.documentElement;
    root.dataset.motion = motionAllowed(this.current.motion, this.reducedMotion.matches) ? "on" : "off";
    root.style.setProperty("--terminal-opacity", String(this.current.terminalOpacity / 100));
  }

  private async importKey(): Promise<void> {
    this.message.textContent = "";
    try {
      const key = await importKey(this.bridge);
      if (key) this.key = key;
      this.showKey();
    } catch (reason) {
      this.showError(reason);
    }
  }

  private async exportKey(): Promise<void> {
    if (!this.key) return;
    this.message.textContent = "";
    try {
      const outcome = await exportKey(this.bridge, this.key);
      if (outcome.saved) this.keyStatus.textContent = `Saved to ${outcome.path}, readable only by you.`;
    } catch (reason) {
      this.showError(reason);
    }
  }

  private showKey(): void {
    this.exportButton.disabled = this.key === null;
    this.keyStatus.textContent = this.key
      ? `Private key loaded from ${fileName(this.key.path)}.`
      : "No private key loaded. Import one to export it again.";
  }

  private showError(reason: unknown): void {
    this.message.textContent = reason instanceof Error ? reason.message : String(reason);
  }
}
