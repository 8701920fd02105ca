// The start-up welcome: the entrance artwork until dismissed, the faint watermark behind the
// editor, and the course text, read-only.

import type { Bridge } from "../bridge";
import { el } from "../ui/dom";

function button(className: string, label: string): HTMLButtonElement {
  const node = el("button", className, [label]);
  node.type = "button";
  return node;
}

export class StartupWelcome {
  readonly overlay: HTMLElement;
  readonly watermark: HTMLImageElement;
  readonly course: HTMLElement;
  private readonly artwork: HTMLImageElement;
  private readonly courseText: HTMLElement;

  constructor(private readonly bridge: Bridge, private readonly onError: (text: string) => void) {
    this.artwork = el("img", "welcome-artwork");
    this.artwork.alt = "";
    const courseLink = el("a", "welcome-course", ["Course: full stack, one layer at a time"]);
    courseLink.href = "#course";
    courseLink.addEventListener("click", (event) => {
      event.preventDefault();
      void this.openCourse();
    });
    const dismiss = button("welcome-dismiss", "Start Writing");
    dismiss.addEventListener("click", () => this.dismiss());
    const card = el("div", "welcome-card", [
      this.artwork,
      el("h1", "welcome-title", ["Welcome to Glyphwick++"]),
      el("p", "welcome-text", ["Open files with Ctrl+O, or start typing in the new tab."]),
      courseLink,
      dismiss,
    ]);
    // Not modal: the window stays usable, and the first key or click elsewhere dismisses it.
    this.overlay = el("div", "welcome-overlay", [card]);
    this.overlay.hidden = true;
    window.addEventListener(
      "pointerdown",
      (event) => {
        if (this.isShown && !card.contains(event.target as Node)) this.dismiss();
      },
      true,
    );

    this.watermark = el("img", "watermark");
    this.watermark.alt = "";
    this.watermark.hidden = true;

    this.courseText = el("pre", "course-text");
    const close = button("prefs-button primary", "Close");
    close.addEventListener("click", () => this.closeCourse());
    this.course = el("div", "course-overlay", [
      el("div", "course-dialog", [el("h1", "course-title", ["full-stack.txt (read-only)"]), this.courseText, close]),
    ]);
    this.course.hidden = true;

    window.addEventListener("startup-welcome", () => void this.show());
    window.addEventListener("startup-welcome-dismiss", () => this.dismiss());
    window.addEventListener(
      "keydown",
      (event) => {
        if (this.isShown && !card.contains(event.target as Node)) this.dismiss();
        if (event.key !== "Escape" || this.course.hidden) return;
        this.closeCourse();
        event.preventDefault();
        event.stopPropagation();
      },
      true,
    );
  }

  // The page is ready: the native side answers whether this window shows the welcome now.
  async begin(): Promise<void> {
    void this.loadWatermark();
    try {
      if ((await this.bridge({ action: "startupWelcome" })) === true) await this.show();
    } catch {
      // Without the hand-shake there is no welcome; the editor works as before.
    }
  }

  get isShown(): boolean {
    return !this.overlay.hidden;
  }

  async show(): Promise<void> {
    try {
      this.artwork.src = String(await this.bridge({ action: "characterArtwork", artwork: "entrance" }));
    } catch {
      this.artwork.hidden = true;
    }
    this.overlay.hidden = false;
    this.overlay.classList.remove("entering");
    void this.overlay.offsetWidth; // restarts the entrance animation
    this.overlay.classList.add("entering");
  }

  dismiss(): void {
    this.overlay.hidden = true;
  }

  private async loadWatermark(): Promise<void> {
    try {
      this.watermark.src = String(await this.bridge({ action: "characterArtwork" }));
      this.watermark.hidden = false;
    } catch {
      this.watermark.hidden = true;
    }
  }

  async openCourse(): Promise<void> {
    try {
      this.courseText.textContent = String(await this.bridge({ action: "course" }));
      this.dismiss();
      this.course.hidden = false;
    } catch (reason) {
      this.onError(reason instanceof Error ? reason.message : String(reason));
    }
  }

  private closeCourse(): void {
    this.course.hidden = true;
  }
}
