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

/** Reads the text; null when it is valid JSON. A leading byte-order mark is skipped. */
export function firstJsonProblem(text: string): JsonProblem | null {
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  const what = (pos: number) => (pos >= text.length ? "the end of the file" : `"${String.fromCodePoint(text.codePointAt(pos)!)}"`);
  const fail = (offset: number, message: string): JsonProblem => ({ offset, message });
  const skip = () => {
    while (at < text.length && whitespace(text.charCodeAt(at))) at++;
  };

  /** A string from its opening quote; a problem or null. */
  const string = (): JsonProblem | null => {
    const start = at;
    at++;
    for (;;) {
      if (at >= text.length) return fail(start, "Unterminated string");
      const code = text.charCodeAt(at);
      if (code === 0x22) {
        at++;
        return null;
      }
      if (code < 0x20) return fail(at, "Control character in a string");
      if (code === 0x5c) {
        const escape = text[at + 1];
        if (escape === "u") {
          for (let i = 2; i < 6; i++) if (!isHex(text[at + i] ?? "")) return fail(at, "Invalid \\u escape in a string");
          at += 6;
        } else if (escape !== undefined && '"\\/bfnrt'.includes(escape)) {
          at += 2;
        } else if (escape === undefined) {
          return fail(start, "Unterminated string");
        } else {
          return fail(at, "Invalid escape in a string");
        }
        continue;
      }
      at++;
    }
  };

  const number = (): JsonProblem | null => {
    const limit = Math.min(text.length, at + numberWindow);
    const code = () => (at < limit ? text.charCodeAt(at) : -1);
    if (code() === 0x2d) at++;
    if (code() === 0x30) at++;
    else if (isDigit(code())) while (isDigit(code())) at++;
    else return fail(at, `Unexpected ${what(at)}`);
    if (code() === 0x2e) {
      at++;
      if (!isDigit(code())) return fail(at, `Unexpected ${what(at)}`);
      while (isDigit(code())) at++;
    }
    if (code() === 0x65 || code() === 0x45) {
      at++;
      if (code() === 0x2b || code() === 0x2d) at++;
      if (!isDigit(code())) return fail(at, `Unexpected ${what(at)}`);
      while (isDigit(code())) at++;
    }
    return null;
  };

  const literal = (word: string): JsonProblem | null => {
    for (let i = 0; i < word.length; i++, at++) if (text[at] !== word[i]) return fail(at, `Unexpected ${what(at)}`);
    return null;
  };

  /** A scalar, or the opening of a container pushed on the stack. */
  const stack: Array<"{" | "["> = [];
  const value = (): JsonProblem | null => {
    const ch = text[at];
    switch (ch) {
      case "{":
      case "[":
        stack.push(ch);
        at++;
        return null;
      case '"':
        return string();
      case "t":
        return literal("true");
      case "f":
        return literal("false");
      case "n":
        return literal("null");
      default:
        if (ch === "-" || (ch !== undefined && isDigit(ch.charCodeAt(0)))) return number();
        return fail(at, `Unexpected ${what(at)}`);
    }
  };

  /** After "{" or ",": a property name, the colon, then its value. */
  const member = (): JsonProblem | null => {
    skip();
    if (text[at] !== '"') return fail(at, `Expected a property name in double quotes, found ${what(at)}`);
    const problem = string();
    if (problem) return problem;
    skip();
    if (text[at] !== ":") return fail(at, `Expected ":" after the property name, found ${what(at)}`);
    at++;
    skip();
    return value();
  };

  skip();
  let problem = value();
  if (problem) return problem;
  // A container just opened: its first entry, or its end.
  let opened = stack.length > 0;
  while (stack.length > 0) {
    const top = stack[stack.length - 1]!;
    const close = top === "{" ? "}" : "]";
    skip();
    if (opened) {
      opened = false;
      if (text[at] === close) {
        at++;
        stack.pop();
        continue;
      }
      const depth = stack.length;
      problem = top === "{" ? member() : value();
      if (problem) return problem;
      opened = stack.length > depth;
      continue;
    }
    if (text[at] === ",") {
      at++;
      const depth = stack.length;
      if (top === "{") problem = member();
      else {
        skip();
        problem = value();
      }
      if (problem) return problem;
      opened = stack.length > depth;
      continue;
    }
    if (text[at] === close) {
      at++;
      stack.pop();
      continue;
    }
    return fail(at, `Expected "," or "${close}", found ${what(at)}`);
  }
  skip();
  if (at < text.length) return fail(at, `Unexpected ${what(at)} after the JSON value`);
  return null;
}
