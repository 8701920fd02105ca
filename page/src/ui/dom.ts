// A small element builder, so the views read as their structure.

export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className: string,
  children: (Node | string)[] = [],
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  for (const child of children) node.append(child);
  return node;
}

// Setters that leave an unchanged value alone: parts shown again on every key would otherwise
// cost the page a style and layout pass each time.
export function setText(node: Node, text: string): void {
  if (node.textContent !== text) node.textContent = text;
}

export function setHidden(node: HTMLElement, hidden: boolean): void {
  if (node.hidden !== hidden) node.hidden = hidden;
}

// A bar's buttons, clicked between keys, leave the keyboard where it was: a button that took it
// would take the Enter or arrow key meant for the text, and a menu it opens would give it back
// to the button.
export function keepFocusOnClick(bar: HTMLElement): void {
  bar.addEventListener("mousedown", (event) => {
    if (event.button === 0 && event.target instanceof Element && event.target.closest("button")) event.preventDefault();
  });
}

export function setAttribute(node: Element, name: string, value: string): void {
  if (node.getAttribute(name) !== value) node.setAttribute(name, value);
}
