// Numbers as the text tools write and read them: the formatting rule, the
// recognisers of numbers in running text, and exact decimal rounding.

/** Fixed decimals when asked; otherwise integers as themselves and others to 15 significant digits, shortest form. */
export function formatNumber(value: number, decimals?: number): string {
  if (decimals !== undefined) return value.toFixed(decimals);
  if (Number.isInteger(value)) return String(value);
  return String(Number(value.toPrecision(15)));
}

const exponent = "(?:[eE][+-]?\\d+)?";

/**
 * A plain number: not after a digit, ".", ":", "/" or a digit and "-", and not
 * followed by a digit or by ".", ":", "/" or "-" and a digit. The sign counts
 * only where no letter, digit or underscore precedes it.
 */
export const plainNumbers = (): RegExp =>
  new RegExp(`(?:(?<![\\p{L}\\p{Nd}_.:/])-|(?<![\\p{Nd}.:/])(?<!\\d-))\\d+(?:\\.\\d+)?${exponent}(?!\\d)(?![.:/-]\\d)`, "gu");

/** The same with comma-grouped integer parts; a comma counts like a point. */
export const groupedNumbers = (): RegExp =>
  new RegExp(
    `(?:(?<![\\p{L}\\p{Nd}_.,:/])-|(?<![\\p{Nd}.,:/])(?<!\\d-))(?:\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.\\d+)?${exponent}(?!\\d)(?![.,:/-]\\d)`,
    "gu",
  );

/** A whole number: not touching letters, digits, "_" or ".,:/-", nor followed by one of ".,:/-" and a digit. */
export const wholeNumbers = (): RegExp => /(?<![\p{L}\p{Nd}_.,:/-])-?\d+(?![\p{L}\p{Nd}_])(?![.,:/-]\d)/gu;

export const maxExact = BigInt(Number.MAX_SAFE_INTEGER);

/** Whether an integer's digits are beyond the exactly representable range. */
export const beyondExact = (digits: string): boolean => {
  const n = BigInt(digits);
  return (n < 0n ? -n : n) > maxExact;
};

/** Digits after the point as written; zero for a number with an exponent. */
export function writtenDecimals(text: string): number {
  if (/[eE]/.test(text)) return 0;
  const at = text.indexOf(".");
  return at < 0 ? 0 : text.length - at - 1;
}

/**
 * Rounds "-12.3456" to `places` decimals half up on its digits; null when the
 * shifted magnitude reaches 10^21. The minus stays only on a non-zero result.
 */
export function roundDecimal(text: string, places: number): string | null {
  const negative = text.startsWith("-");
  const [whole, fraction = ""] = (negative ? text.slice(1) : text).split(".") as [string, string?];
  const kept = BigInt(whole + fraction.slice(0, places).padEnd(places, "0"));
  if (kept >= 10n ** 21n) return null;
  const rounded = kept + ((fraction[places] ?? "0") >= "5" ? 1n : 0n);
  let digits = rounded.toString().padStart(places + 1, "0");
  if (places > 0) digits = `${digits.slice(0, -places)}.${digits.slice(-places)}`;
  return (negative && rounded !== 0n ? "-" : "") + digits;
}
