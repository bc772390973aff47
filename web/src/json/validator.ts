// The live check's own validator: the first error of a JSON text and its
// message, read without recursion so deep nesting cannot overflow.

export interface JsonProblem {
  offset: number;
  message: string;
}

const numberWindow = 400;
const whitespace = (code: number) => code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d;
const isDigit = (code: number) => code >= 0x30 && code <= 0x39;
const isHex = (ch: string) => /^[0-9a-fA-F]$/.test(ch);

const fail = (offset: number, message: string): JsonProblem => ({ offset, message });

/** The reading position in the text and the containers open there; each step answers a problem or null. */
class Reader {
  at: number;
  readonly stack: Array<"{" | "["> = [];

  constructor(readonly text: string) {
    this.at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  }

  what(pos: number): string {
    return pos >= this.text.length ? "the end of the file" : `"${String.fromCodePoint(this.text.codePointAt(pos)!)}"`;
  }

  unexpected(): JsonProblem {
    return fail(this.at, `Unexpected ${this.what(this.at)}`);
  }

  skip(): void {
    while (this.at < this.text.length && whitespace(this.text.charCodeAt(this.at))) this.at++;
  }

  /** A string from its opening quote. */
  string(): JsonProblem | null {
    const { text } = this;
    const start = this.at;
    this.at++;
    for (;;) {
      if (this.at >= text.length) return fail(start, "Unterminated string");
      const code = text.charCodeAt(this.at);
      if (code === 0x22) {
        this.at++;
        return null;
      }
      if (code < 0x20) return fail(this.at, "Control character in a string");
      if (code === 0x5c) {
        const problem = this.escape(start);
        if (problem) return problem;
        continue;
      }
      this.at++;
    }
  }

  /** The escape at the backslash under the reading position. */
  private escape(start: number): JsonProblem | null {
    const { text, at } = this;
    const escape = text[at + 1];
    if (escape === "u") {
      for (let i = 2; i < 6; i++) if (!isHex(text[at + i] ?? "")) return fail(at, "Invalid \\u escape in a string");
      this.at += 6;
    } else if (escape !== undefined && '"\\/bfnrt'.includes(escape)) {
      this.at += 2;
    } else if (escape === undefined) {
      return fail(start, "Unterminated string");
    } else {
      return fail(at, "Invalid escape in a string");
    }
    return null;
  }

  /** A number, read within the first 400 characters. */
  number(): JsonProblem | null {
    const limit = Math.min(this.text.length, this.at + numberWindow);
    const code = () => (this.at < limit ? this.text.charCodeAt(this.at) : -1);
    const digits = (): boolean => {
      if (!isDigit(code())) return false;
      while (isDigit(code())) this.at++;
      return true;
    };
    if (code() === 0x2d) this.at++;
    if (code() === 0x30) this.at++;
    else if (!digits()) return this.unexpected();
    if (code() === 0x2e) {
      this.at++;
      if (!digits()) return this.unexpected();
    }
    if (code() === 0x65 || code() === 0x45) {
      this.at++;
      if (code() === 0x2b || code() === 0x2d) this.at++;
      if (!digits()) return this.unexpected();
    }
    return null;
  }

  literal(word: string): JsonProblem | null {
    for (let i = 0; i < word.length; i++, this.at++) if (this.text[this.at] !== word[i]) return this.unexpected();
    return null;
  }

  /** A scalar, or the opening of a container pushed on the stack. */
  value(): JsonProblem | null {
    const ch = this.text[this.at];
    switch (ch) {
      case "{":
      case "[":
        this.stack.push(ch);
        this.at++;
        return null;
      case '"':
        return this.string();
      case "t":
        return this.literal("true");
      case "f":
        return this.literal("false");
      case "n":
        return this.literal("null");
      default:
        if (ch === "-" || (ch !== undefined && isDigit(ch.charCodeAt(0)))) return this.number();
        return this.unexpected();
    }
  }

  /** After "{" or ",": a property name, the colon, then its value. */
  member(): JsonProblem | null {
    this.skip();
    if (this.text[this.at] !== '"') return fail(this.at, `Expected a property name in double quotes, found ${this.what(this.at)}`);
    const problem = this.string();
    if (problem) return problem;
    this.skip();
    if (this.text[this.at] !== ":") return fail(this.at, `Expected ":" after the property name, found ${this.what(this.at)}`);
    this.at++;
    this.skip();
    return this.value();
  }

  /** The next entry of the innermost container; whether it opened another container, or the problem. */
  entry(top: "{" | "[", first: boolean): JsonProblem | boolean {
    const depth = this.stack.length;
    if (top === "[" && !first) this.skip();
    const problem = top === "{" ? this.member() : this.value();
    return problem ?? this.stack.length > depth;
  }

  /** Steps through the open containers until every one is closed. */
  containers(): JsonProblem | null {
    const { stack, text } = this;
    // A container just opened: its first entry, or its end.
    let opened = stack.length > 0;
    while (stack.length > 0) {
      const top = stack[stack.length - 1]!;
      const close = top === "{" ? "}" : "]";
      this.skip();
      const first = opened;
      opened = false;
      if (text[this.at] === close) {
        this.at++;
        stack.pop();
        continue;
      }
      if (!first && text[this.at] !== ",") return fail(this.at, `Expected "," or "${close}", found ${this.what(this.at)}`);
      if (!first) this.at++;
      const next = this.entry(top, first);
      if (typeof next !== "boolean") return next;
      opened = next;
    }
    return null;
  }
}

/** Reads the text; null when it is valid JSON. A leading byte-order mark is skipped. */
export function firstJsonProblem(text: string): JsonProblem | null {
  const reader = new Reader(text);
  reader.skip();
  const problem = reader.value() ?? reader.containers();
  if (problem) return problem;
  reader.skip();
  if (reader.at < text.length) return fail(reader.at, `Unexpected ${reader.what(reader.at)} after the JSON value`);
  return null;
}
