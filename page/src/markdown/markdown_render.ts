// Markdown to HTML for the preview: no raw HTML passes, images wait for their data URL.

import MarkdownIt from "markdown-it";

// Images are written without a source: the preview asks the native side for each one, so
// nothing is fetched from the page's own folder or the network.
function makeRenderer(): MarkdownIt {
  const md = new MarkdownIt({ html: false, linkify: true, typographer: false });
  md.renderer.rules.image = (tokens, index, options, _env, self) => {
    const token = tokens[index];
    const reference = token.attrGet("src") ?? "";
    token.attrs = (token.attrs ?? []).filter(([name]) => name !== "src");
    token.attrSet("data-reference", reference);
    token.attrSet("alt", self.renderInlineAsText(token.children ?? [], options, _env));
    return self.renderToken(tokens, index, options);
  };
  return md;
}

const renderer = makeRenderer();

export function renderMarkdown(text: string): string {
  return renderer.render(text);
}

export function isMarkdownName(name: string): boolean {
  return /\.(md|markdown|mdown|mkd)$/i.test(name);
}

export function isWebLink(href: string): boolean {
  return /^https?:/i.test(href);
}
