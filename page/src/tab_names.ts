// Tab labels: a file's name, with as much of its folder as tells it apart from another open
// file of the same name, shortened in the middle so that both ends stay readable.

export const tabLabelLimit = 28;

export interface NamedDocument {
  readonly name: string;
  readonly path: string | null;
}

export function shortenMiddle(text: string, limit: number = tabLabelLimit): string {
  const chars = Array.from(text);
  if (chars.length <= limit) return text;
  const keep = limit - 1;
  // Keep a little more of the end: it holds the extension and the numbers that tell files apart.
  const head = Math.floor(keep / 2);
  const tail = keep - head;
  return `${chars.slice(0, head).join("")}\u2026${chars.slice(chars.length - tail).join("")}`;
}

function folders(path: string): string[] {
  const parts = path.split("/").filter((part) => part !== "");
  return parts.slice(0, -1);
}

export interface TabLabel {
  readonly name: string;
  // The folders that tell the file apart from another open file of the same name; "" when none.
  readonly folder: string;
}

export const folderLabelLimit = 24;

// For each clash of names, the fewest trailing folders that make every path's label unique.
export function tabLabels(docs: readonly NamedDocument[], limit: number = tabLabelLimit): TabLabel[] {
  const suffixes: string[] = docs.map(() => "");
  const groups = new Map<string, number[]>();
  docs.forEach((doc, index) => {
    if (doc.path === null) return;
    const group = groups.get(doc.name) ?? [];
    group.push(index);
    groups.set(doc.name, group);
  });
  for (const indices of groups.values()) {
    if (indices.length < 2) continue;
    const chains = indices.map((index) => folders(docs[index]?.path ?? ""));
    const longest = Math.max(...chains.map((chain) => chain.length));
    for (let depth = 1; depth <= longest; depth += 1) {
      const tails = chains.map((chain) => chain.slice(Math.max(0, chain.length - depth)).join("/"));
      if (new Set(tails).size < tails.length && depth < longest) continue;
      indices.forEach((index, at) => (suffixes[index] = tails[at] ?? ""));
      break;
    }
  }
  return docs.map((doc, index) => ({
    name: shortenMiddle(doc.name, limit),
    folder: shortenMiddle(suffixes[index] ?? "", folderLabelLimit),
  }));
}
