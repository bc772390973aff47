// Generated insertions: random passwords, placeholder paragraphs, literal
// and ASCII characters. Random choices take a source of 32-bit values so the
// rules can be checked with fixed draws.

export type Uint32Source = () => number;

export const cryptoSource: Uint32Source = () => crypto.getRandomValues(new Uint32Array(1))[0]!;

const range32 = 2 ** 32;

/** A uniform choice below `n`: a draw in the biased top range is drawn again. */
export function randomBelow(n: number, source: Uint32Source): number {
  const limit = range32 - (range32 % n);
  for (;;) {
    const value = source();
    if (value < limit) return value % n;
  }
}

export const passwordClasses = {
  upper: "ABCDEFGHJKLMNPQRSTUVWXYZ",
  lower: "abcdefghijkmnopqrstuvwxyz",
  digits: "23456789",
  symbols: "!#$%&*+-=?@^_~",
} as const;

export interface PasswordRequest {
  length: number;
  symbols: boolean;
}

/** The prompt's answer ("20", "20n", " 12 N "), or the sentence that refuses it. */
export function readPasswordAnswer(answer: string): PasswordRequest | string {
  const match = /^\s*(\d+)\s*(n)?\s*$/i.exec(answer);
  if (!match) return "Enter a length, such as 20.";
  const length = Number(match[1]);
  if (!(length >= 4 && length <= 256)) return "Enter a length from 4 to 256.";
  return { length, symbols: match[2] === undefined };
}

export function password(request: PasswordRequest, source: Uint32Source = cryptoSource): string {
  const classes: string[] = [passwordClasses.upper, passwordClasses.lower, passwordClasses.digits];
  if (request.symbols) classes.push(passwordClasses.symbols);
  const pick = (set: string) => set[randomBelow(set.length, source)]!;
  const chars = classes.map(pick);
  const all = classes.join("");
  while (chars.length < request.length) chars.push(pick(all));
  for (let i = chars.length - 1; i > 0; i--) {
    const j = randomBelow(i + 1, source);
    [chars[i], chars[j]] = [chars[j]!, chars[i]!];
  }
  return chars.join("");
}

const loremWords = (
  "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna " +
  "aliqua ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat " +
  "duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur excepteur " +
  "sint occaecat cupidatat non proident sunt in culpa qui officia deserunt mollit anim id est laborum"
).split(" ");

/** A whole number of paragraphs from 1 to 100, or the sentence that refuses the answer. */
export function readParagraphs(answer: string): number | string {
  const text = answer.trim();
  const count = /^\d{1,3}$/.test(text) ? Number(text) : NaN;
  return count >= 1 && count <= 100 ? count : "Enter from 1 to 100 paragraphs.";
}

export function loremIpsum(paragraphs: number): string {
  let word = 0;
  const out: string[] = [];
  for (let p = 0; p < paragraphs; p++) {
    const sentences: string[] = [];
    for (let s = 0; s < 4; s++) {
      const count = 8 + ((3 * p + 5 * s) % 7);
      const words: string[] = [];
      for (let i = 0; i < count; i++) words.push(loremWords[word++ % loremWords.length]!);
      const sentence = words.join(" ");
      sentences.push(`${sentence[0]!.toUpperCase()}${sentence.slice(1)}.`);
    }
    out.push(sentences.join(" "));
  }
  return out.join("\n\n");
}

/** The character a literal-character answer stands for, or the sentence that refuses it. */
export function readLiteralCharacter(answer: string): { text: string } | { error: string } {
  const code = /^U\+([0-9a-f]{1,6})$/i.exec(answer);
  if (code) {
    const value = parseInt(code[1]!, 16);
    if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return { error: "Enter a valid Unicode code point." };
    return { text: String.fromCodePoint(value) };
  }
  if ([...answer].length !== 1) return { error: "Enter one character or a Unicode code point such as U+00A9." };
  return { text: answer };
}

export interface AsciiEntry {
  label: string;
  detail: string;
  text: string;
}

/** Tab, line feed and the printable characters 32 to 126 with their codes. */
export function asciiEntries(): AsciiEntry[] {
  const entry = (code: number, label: string) => ({
    label,
    detail: `Decimal ${code} · 0x${code.toString(16).toUpperCase().padStart(2, "0")}`,
    text: String.fromCharCode(code),
  });
  const entries = [entry(9, "Tab"), entry(10, "Line feed"), entry(32, "Space")];
  for (let code = 33; code <= 126; code++) entries.push(entry(code, String.fromCharCode(code)));
  return entries;
}
