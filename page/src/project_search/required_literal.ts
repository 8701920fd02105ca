// Literals every match of a pattern contains, when the pattern can never match a line break:
// a search then looks for the rarest of them first and runs the pattern only on the lines that
// hold it. The reading is cautious; what it does not know gives no literal, never a wrong one.
// No imports: the search worker runs this same code.

// Rough costs, in a whole scan's time per character: looking for a literal costs little per
// character and more at each place its first character occurs; each line it is found on costs
// a search of that line.
const perCharacter = 0.1;
const perFirstCharacter = 5;
const perLine = 330;
const sampleSize = 1 << 20;

class Reader {
  at = 0;
  constructor(
    readonly source: string,
    readonly ignoreCase: boolean,
  ) {}
  peek(offset = 0): string {
    return this.source[this.at + offset] ?? "";
  }
}

interface Atom {
  char: string | null; // the one character it matches, when exact
  inner: string[]; // literals every match of it contains
}

const syntaxCharacters = "^$\\.*+?()[]{}|/";
// Control characters too: a range that starts below the line break holds it.
const breaksLine = (char: string) => char < " " || char === "\u2028" || char === "\u2029";

// Under the "i" flag only characters with no case of their own stay exact.
function exact(reader: Reader, char: string): string | null {
  if (!reader.ignoreCase) return char;
  return /^[\x20-\x40\x5b-\x60\x7b-\x7e]$/.test(char) ? char : null;
}

function classAtom(reader: Reader): Atom | null {
  reader.at += 1;
  if (reader.peek() === "^") return null; // a negated class matches a line break
  while (reader.at < reader.source.length) {
    const char = reader.peek();
    if (char === "]") {
      reader.at += 1;
      return { char: null, inner: [] };
    }
    if (breaksLine(char)) return null;
    if (char === "\\") {
      const next = reader.peek(1);
      if (next === "p" && /^\\p\{[LN]\}/.test(reader.source.slice(reader.at, reader.at + 5))) {
        reader.at += 5;
        continue;
      }
      if (next !== "d" && next !== "w" && next !== "-" && !syntaxCharacters.includes(next)) return null;
      reader.at += 2;
      continue;
    }
    reader.at += 1;
  }
  return null;
}

function groupAtom(reader: Reader): Atom | null {
  const rest = reader.source.slice(reader.at, reader.at + 4);
  let lookaround = false;
  if (rest.startsWith("(?:")) reader.at += 3;
  else if (rest.startsWith("(?=") || rest.startsWith("(?!")) {
    reader.at += 3;
    lookaround = true;
  } else if (rest.startsWith("(?<=") || rest.startsWith("(?<!")) {
    reader.at += 4;
    lookaround = true;
  } else if (rest.startsWith("(?<")) {
    const close = reader.source.indexOf(">", reader.at);
    if (close < 0) return null;
    reader.at = close + 1;
  } else if (rest.startsWith("(?")) return null;
  else reader.at += 1;
  const inner = disjunction(reader);
  if (inner === null || reader.peek() !== ")") return null;
  reader.at += 1;
  // What a lookaround sees is on the same line, but it is not part of the match.
  return { char: null, inner: lookaround ? [] : inner };
}

function atom(reader: Reader): Atom | null {
  const char = reader.peek();
  if (char === "^" || char === "$" || char === ".") {
    reader.at += 1;
    return { char: null, inner: [] };
  }
  if (char === "[") return classAtom(reader);
  if (char === "(") return groupAtom(reader);
  if (char === "\\") {
    const next = reader.peek(1);
    reader.at += 2;
    if (next === "d" || next === "w" || next === "b" || next === "B") return { char: null, inner: [] };
    if (next !== "" && syntaxCharacters.includes(next)) {
      const known = exact(reader, next);
      return { char: known, inner: known === null ? [] : [known] };
    }
    return null; // \s, \n, \x0A, \p{...} and the rest may match a line break
  }
  if (char === "" || "*+?{}])".includes(char) || breaksLine(char)) return null;
  // One code point: a quantifier after it repeats the whole of it.
  const code = reader.source.codePointAt(reader.at) ?? 0;
  const whole = String.fromCodePoint(code);
  reader.at += whole.length;
  const known = exact(reader, whole);
  return { char: known, inner: known === null ? [] : [known] };
}

// The least count a quantifier allows, or null when there is none.
function quantifier(reader: Reader): number | null {
  const char = reader.peek();
  let least: number;
  if (char === "*" || char === "?") least = 0;
  else if (char === "+") least = 1;
  else if (char === "{") {
    const bound = /^\{(\d+)(,\d*)?\}/.exec(reader.source.slice(reader.at));
    if (!bound) return null;
    reader.at += bound[0].length - 1;
    least = Number(bound[1]);
  } else return null;
  reader.at += 1;
  if (reader.peek() === "?") reader.at += 1;
  return least;
}

function alternative(reader: Reader): string[] | null {
  const found: string[] = [];
  let run = "";
  while (reader.at < reader.source.length && reader.peek() !== "|" && reader.peek() !== ")") {
    const next = atom(reader);
    if (next === null) return null;
    const least = quantifier(reader);
    if (least === null && next.char !== null) {
      run += next.char;
      continue;
    }
    found.push(run);
    run = "";
    if (least === null || least >= 1) found.push(...next.inner);
  }
  found.push(run);
  return found.filter((literal) => literal !== "");
}

function disjunction(reader: Reader): string[] | null {
  let found = alternative(reader);
  while (found !== null && reader.peek() === "|") {
    reader.at += 1;
    if (alternative(reader) === null) return null;
    found = []; // no one literal is common to all branches
  }
  return found;
}

// Every literal that each match contains; null when the pattern might match a line break.
export function requiredLiterals(pattern: RegExp): string[] | null {
  // Without "u" escapes read differently; with "s" a dot matches a line break.
  if (!pattern.flags.includes("u") || pattern.flags.includes("s")) return null;
  const reader = new Reader(pattern.source, pattern.flags.includes("i"));
  const found = disjunction(reader);
  if (found === null || reader.at !== reader.source.length) return null;
  return found;
}

function count(sample: readonly string[], needle: string, most: number): number {
  let found = 0;
  for (const text of sample)
    for (let at = text.indexOf(needle); at >= 0 && found <= most; at = text.indexOf(needle, at + needle.length)) found += 1;
  return found;
}

// Texts spread over the whole list, about sampleSize characters in all.
function sampleOf(texts: readonly string[]): { sample: string[]; length: number } {
  const sample: string[] = [];
  let length = 0;
  const step = Math.max(1, Math.floor(texts.length / 64));
  for (let start = 0; start < step && length < sampleSize; start += 1)
    for (let i = start; i < texts.length && length < sampleSize; i += step) {
      const text = texts[i] ?? "";
      sample.push(text);
      length += text.length;
    }
  return { sample, length };
}

// What to look for first in these texts, when that is quicker than a whole scan: the part of a
// required literal (from some character to its end) that costs least in a sample of them.
export function rareLiteral(pattern: RegExp, texts: readonly string[]): string | null {
  const literals = requiredLiterals(pattern);
  if (!literals || literals.length === 0) return null;
  const { sample, length } = sampleOf(texts);
  let best: string | null = null;
  let least = length * 0.8; // a whole scan, with a margin for the estimate
  for (const literal of literals)
    for (let from = 0; from < literal.length; from += 1) {
      const part = literal.slice(from);
      const first = String.fromCodePoint(part.codePointAt(0) ?? 0);
      const base = length * perCharacter;
      const firsts = count(sample, first, (least - base) / perFirstCharacter);
      if (base + firsts * perFirstCharacter >= least) continue;
      const cost = base + firsts * perFirstCharacter + count(sample, part, (least - base) / perLine) * perLine;
      if (cost < least) {
        best = part;
        least = cost;
      }
    }
  return best;
}
