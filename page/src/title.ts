// The text of the page's own title strip and of the document title.

export const productName = "Glyphwick++";

export function titleText(name: string | null, modified: boolean): string {
  if (name === null) return productName;
  return `${modified ? "\u25CF " : ""}${name} \u2014 ${productName}`;
}
