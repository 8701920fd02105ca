// The preview beside a Markdown tab, in its own shadow root so the document's markup cannot
// reach the page's styles (its colours are the page's variables, which reach through). Images
// come through markdownImage, web links open in the browser.

import type { Bridge } from "../bridge";
import { el, setHidden } from "../ui/dom";
import { isWebLink, renderMarkdown } from "./markdown_render";

const renderDelayMs = 150;

const previewSheet = `
:host { display: block; overflow: auto; }
.markdown-body { padding: 18px 24px 40px; color: var(--text); font: 14px/1.6 system-ui, "Cantarell", sans-serif;
  user-select: text; -webkit-user-select: text; max-width: 820px; }
h1, h2, h3 { line-height: 1.25; margin: 1.2em 0 0.5em; }
h1 { font-size: 1.8em; border-bottom: 1px solid var(--line); padding-bottom: 0.2em; }
h2 { font-size: 1.4em; }
a { color: var(--accent); }
code, pre { font-family: "DejaVu Sans Mono", monospace; font-size: 0.92em; background: var(--panel); border-radius: 4px; }
code { padding: 0.1em 0.3em; }
pre { padding: 10px 12px; overflow: auto; }
pre code { padding: 0; background: none; }
blockquote { margin: 0; padding-left: 12px; border-left: 3px solid var(--line); color: var(--muted); }
img { max-width: 100%; }
img.refused { display: inline-block; padding: 2px 6px; border: 1px dashed var(--faint); color: var(--muted); }
table { border-collapse: collapse; } th, td { border: 1px solid var(--line); padding: 4px 8px; }
`;

export class MarkdownPreview {
  readonly element: HTMLElement;
  private readonly body: HTMLElement;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private shown: { version: unknown; text: () => string; path: string | null } | null = null;
  private generation = 0;

  constructor(
    private readonly bridge: Bridge,
    private readonly onError: (text: string) => void,
  ) {
    this.element = el("aside", "markdown-preview");
    this.element.hidden = true;
    const root = this.element.attachShadow({ mode: "open" });
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(previewSheet);
    root.adoptedStyleSheets = [sheet];
    this.body = el("article", "markdown-body");
    root.append(this.body);
    this.body.addEventListener("click", (event) => this.follow(event));
  }

  hide(): void {
    setHidden(this.element, true);
    this.shown = null;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  // Shows the document, rendered a moment after its last change so typing stays quick. `version`
  // is new after every change; the text is read only to render it.
  show(version: unknown, text: () => string, documentPath: string | null): void {
    setHidden(this.element, false);
    if (this.shown && this.shown.version === version && this.shown.path === documentPath) return;
    this.shown = { version, text, path: documentPath };
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.render(), renderDelayMs);
  }

  renderNow(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.render();
  }

  private render(): void {
    this.timer = null;
    if (!this.shown) return;
    const { text, path } = this.shown;
    const generation = ++this.generation;
    // The renderer escapes every tag of the document; only its own markup is parsed here.
    const parsed = new DOMParser().parseFromString(`<body>${renderMarkdown(text())}</body>`, "text/html");
    this.body.replaceChildren(...Array.from(parsed.body.childNodes));
    for (const image of Array.from(this.body.querySelectorAll<HTMLImageElement>("img[data-reference]"))) {
      void this.load(image, path, generation);
    }
  }

  private async load(image: HTMLImageElement, documentPath: string | null, generation: number): Promise<void> {
    const reference = image.dataset.reference ?? "";
    if (reference.startsWith("data:image/")) {
      image.src = reference;
      return;
    }
    try {
      const url = await this.bridge({ action: "markdownImage", reference, documentPath: documentPath ?? "" });
      if (generation === this.generation && typeof url === "string") image.src = url;
    } catch (reason) {
      if (generation !== this.generation) return;
      image.classList.add("refused");
      image.title = reason instanceof Error ? reason.message : String(reason);
    }
  }

  private follow(event: MouseEvent): void {
    const link = (event.target as Element | null)?.closest?.("a");
    if (!link) return;
    event.preventDefault();
    const href = link.getAttribute("href") ?? "";
    if (href.startsWith("#")) {
      this.body.querySelector(`[id="${CSS.escape(href.slice(1))}"]`)?.scrollIntoView();
      return;
    }
    if (!isWebLink(href)) return;
    void openWebLink(this.bridge, href, this.onError);
  }
}

export async function openWebLink(bridge: Bridge, url: string, onError: (text: string) => void): Promise<void> {
  try {
    await bridge({ action: "externalLink", url });
  } catch (reason) {
    onError(reason instanceof Error ? reason.message : String(reason));
  }
}
