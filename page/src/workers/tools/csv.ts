// CSV as RFC 4180 writes it (quoted fields, doubled quotes, line breaks inside quotes), with the
// delimiter guessed from the first line, turned into JSON objects keyed by the header row.

export const unclosedQuoteText = "A quoted field is not closed.";
export const emptyCsvText = "The document holds no CSV rows.";

export function guessDelimiter(text: string): string {
  const end = text.search(/\r|\n/);
  const firstLine = end < 0 ? text : text.slice(0, end);
  let best = ",";
  let most = 0;
  for (const candidate of [",", ";", "\t", "|"]) {
    const count = firstLine.split(candidate).length - 1;
    if (count > most) {
      best = candidate;
      most = count;
    }
  }
  return best;
}

export function parseCsv(text: string, delimiter = guessDelimiter(text)): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = "";
  let quoted = false;
  let i = 0;
  while (i < text.length) {
    const c = text[i] as string;
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i += 2;
        continue;
      }
      if (c === '"') quoted = false;
      else field += c;
      i++;
      continue;
    }
    if (c === '"' && field === "") quoted = true;
    else if (c === delimiter) {
      row.push(field);
      field = "";
    } else if (c === "\r" || c === "\n") {
      row.push(field);
      rows.push(row);
      row = [];
      field = "";
      if (c === "\r" && text[i + 1] === "\n") i++;
    } else field += c;
    i++;
  }
  if (quoted) throw new Error(unclosedQuoteText);
  if (field !== "" || row.length > 0) {
    row.push(field);
    rows.push(row);
  }
  return rows;
}

// Keys from the header (an empty or repeated one gets its column number); short rows leave
// their missing keys out.
export function csvToJson(text: string): string {
  const rows = parseCsv(text).filter((row) => !(row.length === 1 && row[0] === ""));
  const header = rows.shift();
  if (!header) throw new Error(emptyCsvText);
  const keys: string[] = [];
  header.forEach((name, index) => keys.push(name === "" || keys.includes(name) ? `column${index + 1}` : name));
  const objects = rows.map((row) => {
    const object: Record<string, string> = {};
    row.forEach((value, index) => {
      object[keys[index] ?? `column${index + 1}`] = value;
    });
    return object;
  });
  return `${JSON.stringify(objects, null, 2)}\n`;
}
