// Increment and decrement the number at each caret: hexadecimal "0x"
// numbers keep their width and case, decimal ones their decimals and zero
// padding; a version line ("1.9.9") steps its whole parts.

export interface NumberSpan {
  from: number;
  to: number;
  text: string;
}

const versionPattern = /\d+(?:\.\d+){2,}/;

/** The numbers of one line, left to right. */
export function lineNumbers(line: string): NumberSpan[] {
  const decimal = versionPattern.test(line) ? String.raw`\d+` : String.raw`\d+(?:\.\d+)?`;
  const pattern = new RegExp(String.raw`0[xX][0-9a-fA-F]+|-?${decimal}`, "g");
  const spans: NumberSpan[] = [];
  for (const match of line.matchAll(pattern)) {
    let from = match.index;
    let text = match[0];
    // A minus sign directly after a word character or ")" is an operator, not a sign.
    if (text.startsWith("-") && from > 0 && /[\p{L}\p{N}_)]/u.test(line[from - 1]!)) {
      from++;
      text = text.slice(1);
    }
    spans.push({ from, to: match.index + match[0].length, text });
  }
  return spans;
}

/** The number that holds the position (both of its ends count). */
export function numberAt(line: string, position: number): NumberSpan | undefined {
  return lineNumbers(line).find((span) => span.from <= position && position <= span.to);
}

/** The number's text stepped by +1 or -1. */
export function stepNumber(text: string, step: 1 | -1): string {
  if (/^0x/i.test(text)) {
    const digits = text.slice(2);
    let value = BigInt(`0x${digits}`) + BigInt(step);
    if (value < 0n) value = 0n;
    const upper = /[A-F]/.test(digits) && !/[a-f]/.test(digits);
    const shown = value.toString(16).padStart(digits.length, "0");
    return text.slice(0, 2) + (upper ? shown.toUpperCase() : shown);
  }
  const negative = text.startsWith("-");
  const body = negative ? text.slice(1) : text;
  const [whole, fraction = ""] = body.split(".") as [string, string?];
  const scale = 10n ** BigInt(fraction.length);
  let units = BigInt(whole + fraction);
  if (negative) units = -units;
  units += BigInt(step) * scale;
  const sign = units < 0n ? "-" : "";
  const magnitude = units < 0n ? -units : units;
  let newWhole = (magnitude / scale).toString();
  const newFraction = fraction.length > 0 ? `.${(magnitude % scale).toString().padStart(fraction.length, "0")}` : "";
  if (whole.length > 1 && whole.startsWith("0")) newWhole = newWhole.padStart(whole.length, "0");
  return sign + newWhole + newFraction;
}

export interface LineCaret {
  /** Offset of the caret's line in the document. */
  lineFrom: number;
  lineText: string;
  /** The caret's document offset. */
  head: number;
}

export interface NumberStep {
  changes: Array<{ from: number; to: number; insert: string }>;
  /** Each caret's new position in the changed document, in the callers' order. */
  carets: number[];
}

/** Steps the number at every caret (a number once however many carets it holds); undefined when no caret has one. */
export function stepAtCarets(carets: readonly LineCaret[], step: 1 | -1): NumberStep | undefined {
  const byStart = new Map<number, { from: number; to: number; insert: string }>();
  const found = carets.map((caret) => {
    const span = numberAt(caret.lineText, caret.head - caret.lineFrom);
    if (!span) return undefined;
    const from = caret.lineFrom + span.from;
    let change = byStart.get(from);
    if (!change) {
      change = { from, to: caret.lineFrom + span.to, insert: stepNumber(span.text, step) };
      byStart.set(from, change);
    }
    return change;
  });
  if (byStart.size === 0) return undefined;
  const changes = [...byStart.values()].sort((a, b) => a.from - b.from);
  const shift = (position: number) => {
    let delta = 0;
    for (const c of changes) {
      if (c.to <= position) delta += c.insert.length - (c.to - c.from);
    }
    return position + delta;
  };
  const carets2 = carets.map((caret, i) => {
    const change = found[i];
    if (!change) return shift(caret.head);
    return shift(change.from) + change.insert.length;
  });
  return { changes, carets: carets2 };
}
