// Checks that a text is one JSON value and, when it is not, says where the first fault is
// (line and column from 1) and what was expected there.

export type JsonVerdict = { valid: true } | { valid: false; message: string; line: number; column: number; offset: number };

export const tooDeepText = "The JSON is nested too deeply to check.";

class Fault extends Error {
  constructor(
    message: string,
    readonly offset: number,
  ) {
    super(message);
  }
}

class Scanner {
  at = 0;
  constructor(private readonly text: string) {}

  private space(): void {
    while (/[ \t\r\n]/.test(this.text[this.at] ?? "")) this.at++;
  }

  private fail(what: string): never {
    const found = this.at < this.text.length ? `\u201c${this.text[this.at]}\u201d` : "the end of the text";
    throw new Fault(`Expected ${what} but found ${found}.`, this.at);
  }

  document(): void {
    this.value();
    this.space();
    if (this.at < this.text.length) this.fail("the end of the text");
  }

  private value(): void {
    this.space();
    const c = this.text[this.at];
    if (c === "{") this.object();
    else if (c === "[") this.array();
    else if (c === '"') this.string();
    else if (c === "-" || (c !== undefined && c >= "0" && c <= "9")) this.number();
    else if (!this.word("true") && !this.word("false") && !this.word("null")) this.fail("a value");
  }

  private word(word: string): boolean {
    if (!this.text.startsWith(word, this.at)) return false;
    this.at += word.length;
    return true;
  }

  private object(): void {
    this.at++;
    this.space();
    if (this.text[this.at] === "}") {
      this.at++;
      return;
    }
    for (;;) {
      this.space();
      if (this.text[this.at] !== '"') this.fail("a quoted key");
      this.string();
      this.space();
      if (this.text[this.at] !== ":") this.fail("\u201c:\u201d");
      this.at++;
      this.value();
      this.space();
      if (this.text[this.at] === ",") this.at++;
      else if (this.text[this.at] === "}") {
        this.at++;
        return;
      } else this.fail("\u201c,\u201d or \u201c}\u201d");
    }
  }

  private array(): void {
    this.at++;
    this.space();
    if (this.text[this.at] === "]") {
      this.at++;
      return;
    }
    for (;;) {
      this.value();
      this.space();
      if (this.text[this.at] === ",") this.at++;
      else if (this.text[this.at] === "]") {
        this.at++;
        return;
      } else this.fail("\u201c,\u201d or \u201c]\u201d");
    }
  }

  private string(): void {
    this.at++;
    for (;;) {
      const c = this.text[this.at];
      if (c === undefined) this.fail("a closing quote");
      if (c === '"') {
        this.at++;
        return;
      }
      if (c < " ") this.fail("an escaped control character");
      if (c === "\\") {
        const next = this.text[this.at + 1] ?? "";
        if (next === "u") {
          if (!/^[0-9A-Fa-f]{4}$/.test(this.text.slice(this.at + 2, this.at + 6))) {
            this.at += 2;
            this.fail("four hexadecimal digits");
          }
          this.at += 6;
          continue;
        }
        if (!'"\\/bfnrt'.includes(next) || next === "") {
          this.at++;
          this.fail("an escape character");
        }
        this.at += 2;
        continue;
      }
      this.at++;
    }
  }

  private number(): void {
    const found = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][-+]?\d+)?/.exec(this.text.slice(this.at, this.at + 400));
    if (!found) this.fail("a number");
    this.at += found[0].length;
  }
}

function place(text: string, offset: number): { line: number; column: number } {
  let line = 1;
  let start = 0;
  for (let i = 0; i < offset; i++)
    if (text[i] === "\n") {
      line++;
      start = i + 1;
    }
  return { line, column: offset - start + 1 };
}

export function validateJson(text: string): JsonVerdict {
  try {
    new Scanner(text).document();
    return { valid: true };
  } catch (reason) {
    if (reason instanceof RangeError) return { valid: false, message: tooDeepText, offset: 0, line: 1, column: 1 };
    if (!(reason instanceof Fault)) throw reason;
    return { valid: false, message: reason.message, offset: reason.offset, ...place(text, reason.offset) };
  }
}
