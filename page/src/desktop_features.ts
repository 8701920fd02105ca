// The page's desktop features around the editor: preferences, the usage meter, the Markdown
// preview, the start-up welcome, web links and Copy Path. Installed once by the entry point.

import type { Bridge } from "./bridge";
import type { DocumentTab } from "./tab_model";
import { isMarkdownName } from "./markdown/markdown_render";
import { MarkdownPreview, openWebLink } from "./markdown/markdown_preview";
import { PreferencesPanel } from "./preferences/preferences_panel";
import { el, setAttribute, setHidden } from "./ui/dom";
import type { MessageKind } from "./ui/message_bar";
import { UsageMeter } from "./usage/usage_meter";
import { StartupWelcome } from "./welcome/startup_welcome";

export interface FeatureHost {
  bridge: Bridge;
  activeTab(): DocumentTab | null;
  text(id: string): string;
  // A value that is new after every change of the document's text.
  textVersion(id: string): unknown;
  message(kind: MessageKind, text: string): void;
  titleStrip: { addControl(control: HTMLElement): void };
}

export function copiedPathText(path: string): string {
  return `Copied ${path}`;
}

function button(className: string, label: string, title: string): HTMLButtonElement {
  const node = el("button", className, [label]);
  node.type = "button";
  node.title = title;
  return node;
}

export class DesktopFeatures {
  readonly preferences: PreferencesPanel;
  readonly welcome: StartupWelcome;
  private readonly preview: MarkdownPreview;
  private readonly meter: UsageMeter;
  private readonly previewToggle: HTMLButtonElement;
  private readonly copyPath: HTMLButtonElement;
  private previewWanted = true;

  constructor(private readonly host: FeatureHost) {
    const showError = (text: string) => host.message("error", text);
    this.preferences = new PreferencesPanel(host.bridge);
    this.welcome = new StartupWelcome(host.bridge, showError);
    this.preview = new MarkdownPreview(host.bridge, showError);
    this.meter = new UsageMeter(host.bridge);

    this.previewToggle = button("status-button", "Preview", "Show or hide the Markdown preview");
    this.previewToggle.hidden = true;
    this.previewToggle.addEventListener("click", () => {
      this.previewWanted = !this.previewWanted;
      this.documentShown();
    });
    this.copyPath = button("status-button", "Copy Path", "Copy the document\u2019s path to the clipboard");
    this.copyPath.hidden = true;
    this.copyPath.addEventListener("click", () => void this.copyActivePath());

    const prefsButton = button("strip-button", "Preferences", "Preferences (Ctrl+,)");
    prefsButton.addEventListener("click", () => this.preferences.toggle());
    host.titleStrip.addControl(prefsButton);
    window.addEventListener(
      "keydown",
      (event) => {
        if (event.ctrlKey && !event.altKey && !event.metaKey && event.key === ",") {
          event.preventDefault();
          event.stopPropagation();
          this.preferences.toggle();
        }
      },
      true,
    );
  }

  // The editor's element inside the area that also holds the preview and the watermark.
  editorArea(editor: HTMLElement): HTMLElement {
    return el("div", "editor-area", [el("div", "editor-column", [editor, this.welcome.watermark]), this.preview.element]);
  }

  overlays(): HTMLElement[] {
    return [this.preferences.element, this.welcome.overlay, this.welcome.course];
  }

  // At the right of the status line: preview toggle, Copy Path, then the usage meter.
  statusItems(): HTMLElement[] {
    return [this.previewToggle, this.copyPath, this.meter.element];
  }

  // The page is up and talks to the native side.
  start(): void {
    void this.preferences.reload();
    this.meter.start();
    void this.welcome.begin();
  }

  openLink(url: string): void {
    void openWebLink(this.host.bridge, url, (text) => this.host.message("error", text));
  }

  // The active tab, its text or its path may have changed.
  documentShown(): void {
    const doc = this.host.activeTab();
    setHidden(this.copyPath, !doc?.path);
    const markdown = doc !== null && isMarkdownName(doc.path ?? doc.name);
    setHidden(this.previewToggle, !markdown);
    setAttribute(this.previewToggle, "aria-pressed", String(this.previewWanted));
    if (doc && markdown && this.previewWanted) this.preview.show(this.host.textVersion(doc.id), () => this.host.text(doc.id), doc.path);
    else this.preview.hide();
  }

  private async copyActivePath(): Promise<void> {
    const path = this.host.activeTab()?.path;
    if (!path) return;
    try {
      await this.host.bridge({ action: "clipboardWrite", text: path });
      this.host.message("info", copiedPathText(path));
    } catch (reason) {
      this.host.message("error", reason instanceof Error ? reason.message : String(reason));
    }
  }
}
