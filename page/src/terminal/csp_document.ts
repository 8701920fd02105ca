// The terminal writes its dynamic styles into <style> elements, which the page's strict
// content policy refuses. Those become inert stand-ins that pass their rules to a stylesheet
// of the page through the CSS object model instead.

export function splitRules(text: string): string[] {
  const rules: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (c === "{") depth += 1;
    else if (c === "}") {
      depth -= 1;
      if (depth === 0) {
        const rule = text.slice(start, i + 1).trim();
        if (rule) rules.push(rule);
        start = i + 1;
      }
    }
  }
  return rules;
}

function ruleSheet(): CSSStyleSheet | null {
  for (const sheet of Array.from(document.styleSheets)) {
    if (sheet.href && sheet.href.endsWith("editor.css")) return sheet;
  }
  return document.styleSheets[0] ?? null;
}

function styleStandIn(real: Document): HTMLElement {
  const element = Document.prototype.createElement.call(real, "span");
  element.hidden = true;
  let text = "";
  let inserted: CSSRule[] = [];
  Object.defineProperty(element, "textContent", {
    get: () => text,
    set: (value: string | null) => {
      text = value ?? "";
      const sheet = ruleSheet();
      if (!sheet) return;
      for (const rule of inserted) {
        const index = Array.from(sheet.cssRules).indexOf(rule);
        if (index >= 0) sheet.deleteRule(index);
      }
      inserted = [];
      for (const rule of splitRules(text)) {
        try {
          const index = sheet.insertRule(rule, sheet.cssRules.length);
          inserted.push(sheet.cssRules[index]);
        } catch {
          // A rule this engine does not know is left out, as a stylesheet would.
        }
      }
    },
  });
  return element;
}

// Inline style elements cannot work under the page's policy, so every one the document makes
// (the terminal's are the only ones) is a stand-in. Installed once; later calls do nothing.
export function installStyleStandIns(real: Document = document): void {
  const marker = "__styleStandIns";
  const target = real as Document & Record<string, unknown>;
  if (target[marker]) return;
  target[marker] = true;
  const create = real.createElement.bind(real);
  Object.defineProperty(real, "createElement", {
    configurable: true,
    value: (tag: string, options?: ElementCreationOptions) =>
      tag.toLowerCase() === "style" ? styleStandIn(real) : create(tag, options),
  });
}
