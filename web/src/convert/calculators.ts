// The small calculators of Convert selected text: arithmetic, integer bases
// and Unix times.

import { formatNumber } from "../text/decimal";
import { fail } from "../textTools/catalogue/entry";

const expressionMessage = "Select an arithmetic expression, such as (2 + 3) * 4.";

const tokenPattern = /\s*(?:(\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|\.\d+)|(\*\*|[-+*/%^()])|(\S))/y;

function tokens(text: string): string[] {
  const out: string[] = [];
  tokenPattern.lastIndex = 0;
  for (;;) {
    const start = tokenPattern.lastIndex;
    const m = tokenPattern.exec(text);
    if (!m) {
      if (text.slice(start).trim() !== "") fail(expressionMessage);
      return out;
    }
    if (m[3] !== undefined) fail(expressionMessage);
    out.push(m[1] ?? m[2]!);
  }
}

/** sum = product {(+|-) product}; product = power {(*|/|%) power}; power = unary [(^|**) power]. */
class Calculation {
  private at = 0;

  constructor(private readonly list: string[]) {}

  run(): number {
    const value = this.sum();
    if (this.at !== this.list.length) fail(expressionMessage);
    return value;
  }

  private peek(): string | undefined {
    return this.list[this.at];
  }

  private take(): string {
    const token = this.list[this.at++];
    if (token === undefined) fail(expressionMessage);
    return token;
  }

  private sum(): number {
    let value = this.product();
    while (this.peek() === "+" || this.peek() === "-") value = this.take() === "+" ? value + this.product() : value - this.product();
    return value;
  }

  private product(): number {
    let value = this.power();
    for (let op = this.peek(); op === "*" || op === "/" || op === "%"; op = this.peek()) {
      this.take();
      const right = this.power();
      value = op === "*" ? value * right : op === "/" ? value / right : value % right;
    }
    return value;
  }

  private power(): number {
    const base = this.unary();
    if (this.peek() === "^" || this.peek() === "**") {
      this.take();
      return base ** this.power();
    }
    return base;
  }

  private unary(): number {
    const token = this.take();
    if (token === "(") {
      const value = this.sum();
      if (this.take() !== ")") fail(expressionMessage);
      return value;
    }
    if (token === "-") return -this.power();
    if (token === "+") return this.power();
    if (!/^[\d.]/.test(token)) fail(expressionMessage);
    return Number(token);
  }
}

/** The value of an arithmetic expression in its shortest form. */
export function calculate(text: string): string {
  const prepared = text.replace(/,(?=\d{3}\b)/g, "").replaceAll("×", "*").replaceAll("÷", "/").replaceAll("\u2212", "-");
  const value = new Calculation(tokens(prepared)).run();
  if (!Number.isFinite(value)) fail("The result isn’t a finite number (division by zero?).");
  return formatNumber(value);
}

export type Base = 2 | 8 | 10 | 16;

const prefixes: Record<Base, string> = { 2: "0b", 8: "0o", 10: "", 16: "0x" };
const bases: Record<string, Base> = { b: 2, o: 8, x: 16 };

/** The integer written in another base; its surrounding whitespace and a minus kept. */
export function convertInteger(text: string, target: Base): string {
  const m = /^(\s*)([+-]?)(?:0([bBoOxX])([0-9A-Fa-f]+)|(\d+))(\s*)$/.exec(text);
  if (!m || text.length > 1000) fail("Select an integer in decimal, 0b binary, 0o octal, or 0x hexadecimal.");
  const [, before, sign, letter, prefixed, decimal, after] = m;
  const base: Base = letter ? bases[letter.toLowerCase()]! : 10;
  const digits = prefixed ?? decimal!;
  const valid = { 2: /^[01]+$/, 8: /^[0-7]+$/, 10: /^\d+$/, 16: /^[0-9A-Fa-f]+$/ }[base];
  if (!valid.test(digits)) fail("The selected integer contains digits outside its base.");
  const value = BigInt(`${prefixes[base]}${digits}`);
  const minus = sign === "-" && value !== 0n ? "-" : "";
  return `${before}${minus}${prefixes[target]}${value.toString(target)}${after}`;
}

const isoWithoutZeroMillis = (date: Date): string => date.toISOString().replace(/\.000Z$/, "Z");

/** An ISO 8601 UTC time, ".000" dropped, or null outside the date range. */
export function isoTime(milliseconds: number): string | null {
  const date = new Date(milliseconds);
  return Number.isNaN(date.getTime()) ? null : isoWithoutZeroMillis(date);
}

/** A Unix time (seconds, or milliseconds from 10^11 up) becomes a date; a date becomes whole seconds. */
export function convertUnixTime(text: string): string {
  const trimmed = text.trim();
  let replacement: string;
  if (/^-?\d{1,16}$/.test(trimmed)) {
    const value = Number(trimmed);
    const iso = isoTime(Math.abs(value) >= 1e11 ? value : value * 1000);
    if (iso === null) fail("That number is out of range for a date.");
    replacement = iso;
  } else {
    const time = Date.parse(trimmed);
    if (Number.isNaN(time)) fail("Select a Unix time, such as 1765000000, or a date, such as 2026-12-06T10:00:00Z.");
    replacement = String(Math.floor(time / 1000));
  }
  const at = text.indexOf(trimmed);
  return text.slice(0, at) + replacement + text.slice(at + trimmed.length);
}
