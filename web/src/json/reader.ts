// The editor's own JSON reader: a tokenizer and a recursive reader that keep
// members in their order (duplicate keys included), the source text of every
// number and string, and report a fixed message with the offset where
// reading stopped.

export type JsonValue =
  | { kind: "object"; members: JsonMember[] }
  | { kind: "array"; items: JsonValue[] }
  | { kind: "string"; value: string; text: string }
  | { kind: "number"; text: string }
  | { kind: "literal"; text: "true" | "false" | "null" };

export interface JsonMember {
  /** The decoded key. */
  key: string;
  /** The key as written, quotes included. */
  keyText: string;
  value: JsonValue;
}

export class JsonReadError extends Error {
  constructor(
    message: string,
    readonly offset: number,
  ) {
    super(message);
  }
}

type TokenKind = "{" | "}" | "[" | "]" | ":" | "," | "string" | "number" | "literal" | "end";

interface Token {
  kind: TokenKind;
  text: string;
  from: number;
  value?: string;
}

const numberPattern = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
const literalPattern = /true|false|null/y;
const escapes: Record<string, string> = { '"': '"', "\\": "\\", "/": "/", b: "\b", f: "\f", n: "\n", r: "\r", t: "\t" };

class Tokenizer {
  at: number;

  constructor(readonly text: string) {
    this.at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  }

  next(): Token {
    const text = this.text;
    while (this.at < text.length && " \t\n\r".includes(text[this.at]!)) this.at++;
    const from = this.at;
    if (from >= text.length) return { kind: "end", text: "", from };
    const ch = text[from]!;
    if ("{}[]:,".includes(ch)) {
      this.at++;
      return { kind: ch as TokenKind, text: ch, from };
    }
    if (ch === '"') return this.string(from);
    numberPattern.lastIndex = from;
    const number = numberPattern.exec(text);
    if (number) {
      this.at = from + number[0].length;
      return { kind: "number", text: number[0], from };
    }
    literalPattern.lastIndex = from;
    const literal = literalPattern.exec(text);
    if (literal) {
      this.at = from + literal[0].length;
      return { kind: "literal", text: literal[0], from };
    }
    const character = String.fromCodePoint(text.codePointAt(from)!);
    throw new JsonReadError(`Unexpected character "${character}".`, from);
  }

  private string(from: number): Token {
    const text = this.text;
    let value = "";
    let at = from + 1;
    const invalid = () => new JsonReadError("Unterminated or invalid string.", from);
    for (;;) {
      if (at >= text.length) throw invalid();
      const code = text.charCodeAt(at);
      if (code === 0x22) break;
      if (code < 0x20) throw invalid();
      if (code !== 0x5c) {
        const end = nextSpecial(text, at);
        value += text.slice(at, end);
        at = end;
        continue;
      }
      const escape = text[at + 1];
      if (escape === "u") {
        const hex = text.slice(at + 2, at + 6);
        if (!/^[0-9a-fA-F]{4}$/.test(hex)) throw invalid();
        value += String.fromCharCode(parseInt(hex, 16));
        at += 6;
      } else if (escape !== undefined && escape in escapes) {
        value += escapes[escape];
        at += 2;
      } else {
        throw invalid();
      }
    }
    this.at = at + 1;
    return { kind: "string", text: text.slice(from, at + 1), from, value };
  }
}

function nextSpecial(text: string, at: number): number {
  while (at < text.length) {
    const code = text.charCodeAt(at);
    if (code === 0x22 || code === 0x5c || code < 0x20) break;
    at++;
  }
  return at;
}

const closers: Record<string, "}" | "]"> = { "{": "}", "[": "]" };

class Reader {
  private token: Token;
  private readonly tokens: Tokenizer;

  constructor(text: string) {
    this.tokens = new Tokenizer(text);
    this.token = this.tokens.next();
  }

  private advance(): Token {
    const current = this.token;
    this.token = this.tokens.next();
    return current;
  }

  document(): JsonValue {
    if (this.token.kind === "end") throw new JsonReadError("There is no JSON to read.", this.token.from);
    const value = this.value();
    const after: Token = this.token;
    if (after.kind !== "end") throw new JsonReadError(`Unexpected "${after.text}" after the end of the JSON.`, after.from);
    return value;
  }

  private value(): JsonValue {
    const token = this.token;
    switch (token.kind) {
      case "end":
        throw new JsonReadError("The text ended where a value was expected.", token.from);
      case "{":
      case "[":
        return this.container(token.kind);
      case "string":
        this.advance();
        return { kind: "string", value: token.value!, text: token.text };
      case "number":
        this.advance();
        return { kind: "number", text: token.text };
      case "literal":
        this.advance();
        return { kind: "literal", text: token.text as "true" | "false" | "null" };
      default:
        throw new JsonReadError(`Unexpected "${token.text}".`, token.from);
    }
  }

  private expectAfterValue(closer: string): boolean {
    const token = this.token;
    if (token.kind === ",") {
      this.advance();
      const next = this.token.kind as string;
      if (next === "}" || next === "]") throw new JsonReadError("A trailing comma is not allowed.", this.token.from);
      return true;
    }
    if (token.kind === closer) {
      this.advance();
      return false;
    }
    if (token.kind === "end") throw new JsonReadError(`Expected "${closer}" but the text ended.`, token.from);
    throw new JsonReadError(`Expected "," or "${closer}" but found "${token.text}".`, token.from);
  }

  private container(open: "{" | "["): JsonValue {
    const closer = closers[open]!;
    this.advance();
    if (open === "[") {
      const items: JsonValue[] = [];
      if (this.token.kind === "]") {
        this.advance();
        return { kind: "array", items };
      }
      do items.push(this.value());
      while (this.expectAfterValue(closer));
      return { kind: "array", items };
    }
    const members: JsonMember[] = [];
    if (this.token.kind === "}") {
      this.advance();
      return { kind: "object", members };
    }
    do {
      const key: Token = this.token;
      if (key.kind === "end") throw new JsonReadError(`Expected "${closer}" but the text ended.`, key.from);
      if (key.kind !== "string") throw new JsonReadError("Expected a quoted property name.", key.from);
      this.advance();
      const colon: Token = this.token;
      if (colon.kind === "end") throw new JsonReadError('Expected ":" but the text ended.', colon.from);
      if (colon.kind !== ":") throw new JsonReadError(`Expected ":" but found "${colon.text}".`, colon.from);
      this.advance();
      members.push({ key: key.value!, keyText: key.text, value: this.value() });
    } while (this.expectAfterValue(closer));
    return { kind: "object", members };
  }
}

/** Reads a whole JSON text; a leading byte-order mark is skipped. */
export function readJson(text: string): JsonValue {
  return new Reader(text).document();
}

/**
 * Prints a value with `unit` per level, every object's members ordered by
 * their decoded keys in code-unit order; equal keys keep their order.
 */
export function printSorted(value: JsonValue, unit: string): string {
  const parts: string[] = [];
  const print = (node: JsonValue, indent: string): void => {
    switch (node.kind) {
      case "object": {
        if (node.members.length === 0) {
          parts.push("{}");
          return;
        }
        const inner = indent + unit;
        const members = [...node.members].sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
        parts.push("{");
        members.forEach((member, i) => {
          parts.push(i === 0 ? "\n" : ",\n", inner, member.keyText, ": ");
          print(member.value, inner);
        });
        parts.push("\n", indent, "}");
        return;
      }
      case "array": {
        if (node.items.length === 0) {
          parts.push("[]");
          return;
        }
        const inner = indent + unit;
        parts.push("[");
        node.items.forEach((item, i) => {
          parts.push(i === 0 ? "\n" : ",\n", inner);
          print(item, inner);
        });
        parts.push("\n", indent, "]");
        return;
      }
      default:
        parts.push(node.text);
    }
  };
  print(value, "");
  return parts.join("");
}
