// Text toolbox, group "Numbers".

import { beyondExact, formatNumber, groupedNumbers, plainNumbers, roundDecimal, wholeNumbers, writtenDecimals } from "../../text/decimal";
import { fail, type Entry } from "./entry";

const integerText = /^-?\d+$/;

export function addThousandsSeparators(text: string): string {
  return text.replace(
    /(?<![\p{L}\p{Nd}_.,:/])(?<![\p{L}\p{Nd}_.,:/]-)(-?)(\d{4,})(\.\d+)?(?![\p{L}\p{Nd}_,])(?![.:/-]\d)/gu,
    (_all, sign: string, digits: string, fraction: string | undefined) =>
      sign + digits.replace(/\B(?=(\d{3})+$)/g, ",") + (fraction ?? ""),
  );
}

export const removeThousandsSeparators = (text: string) => text.replace(/\b\d{1,3}(?:,\d{3})+\b/g, (n) => n.replaceAll(",", ""));

export function roundNumbers(text: string, answer: string): string {
  const message = "Enter a number of decimal places from 0 to 20.";
  if (!/^\d+$/.test(answer.trim())) fail(message);
  const places = Number(answer.trim());
  if (places > 20) fail(message);
  return text.replace(/(?<![\d.])-?\d+\.\d+(?![.\d])(?![eE][+-]?\d)/g, (n) => roundDecimal(n, places) ?? n);
}

function amountOf(answer: string): number {
  const trimmed = answer.trim();
  const value = Number(trimmed);
  if (trimmed === "" || !Number.isFinite(value)) fail("Enter a number.");
  return value;
}

const exactBeyond = (value: number) => Math.abs(value) > Number.MAX_SAFE_INTEGER;

export function addToNumbers(text: string, answer: string): string {
  const amount = amountOf(answer);
  const amountText = answer.trim();
  const amountInteger = integerText.test(amountText);
  return text.replace(plainNumbers(), (n) => {
    const numberInteger = integerText.test(n);
    if (numberInteger && beyondExact(n)) return amountInteger ? String(BigInt(n) + BigInt(amountText)) : n;
    if (amountInteger && beyondExact(amountText)) return numberInteger ? String(BigInt(n) + BigInt(amountText)) : n;
    const sum = Number(n) + amount;
    if (numberInteger && amountInteger && exactBeyond(sum)) return String(BigInt(n) + BigInt(amountText));
    const decimals = Math.max(writtenDecimals(n), writtenDecimals(amountText));
    return decimals > 0 ? formatNumber(sum, decimals) : formatNumber(sum);
  });
}

export function multiplyNumbers(text: string, answer: string): string {
  const factor = amountOf(answer);
  const factorText = answer.trim();
  const factorInteger = integerText.test(factorText);
  return text.replace(plainNumbers(), (n) => {
    const product = Number(n) * factor;
    if (integerText.test(n) && (beyondExact(n) || (factorInteger && exactBeyond(product)))) {
      return factorInteger ? String(BigInt(n) * BigInt(factorText)) : n;
    }
    return formatNumber(product);
  });
}

const ones = "zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen".split(" ");
const tens = "- - twenty thirty forty fifty sixty seventy eighty ninety".split(" ");
const scales = ["", "thousand", "million", "billion", "trillion", "quadrillion"];

function groupWords(n: number): string {
  const parts: string[] = [];
  if (n >= 100) parts.push(`${ones[Math.floor(n / 100)]} hundred`);
  const rest = n % 100;
  if (rest >= 20) parts.push(tens[Math.floor(rest / 10)]! + (rest % 10 ? `-${ones[rest % 10]}` : ""));
  else if (rest > 0) parts.push(ones[rest]!);
  return parts.join(" ");
}

export function numberWords(value: bigint): string {
  if (value === 0n) return "zero";
  const negative = value < 0n;
  let rest = negative ? -value : value;
  const groups: string[] = [];
  for (let scale = 0; rest > 0n; scale++, rest /= 1000n) {
    const group = Number(rest % 1000n);
    if (group > 0) groups.unshift(groupWords(group) + (scales[scale] ? ` ${scales[scale]}` : ""));
  }
  return (negative ? "minus " : "") + groups.join(" ");
}

const romanValues: Array<[string, number]> = [
  ["M", 1000], ["CM", 900], ["D", 500], ["CD", 400], ["C", 100], ["XC", 90],
  ["L", 50], ["XL", 40], ["X", 10], ["IX", 9], ["V", 5], ["IV", 4], ["I", 1],
];

export function toRoman(n: number): string {
  let out = "";
  for (const [letters, value] of romanValues) {
    while (n >= value) {
      out += letters;
      n -= value;
    }
  }
  return out;
}

const wellFormedRoman = /^M{0,3}(?:CM|CD|D?C{0,3})(?:XC|XL|L?X{0,3})(?:IX|IV|V?I{0,3})$/;

export function fromRoman(text: string): string {
  return text.replace(/\b[MDCLXVI]+\b/g, (numeral) => {
    if (numeral === "I" || !wellFormedRoman.test(numeral)) return numeral;
    let value = 0;
    let at = 0;
    for (const [letters, v] of romanValues) {
      while (numeral.startsWith(letters, at)) {
        value += v;
        at += letters.length;
      }
    }
    return String(value);
  });
}

const byteUnits = ["bytes", "KiB", "MiB", "GiB", "TiB", "PiB"];

export function byteCounts(text: string): string {
  return text.replace(wholeNumbers(), (n) => {
    if (n.startsWith("-") || n.length < 4) return n;
    let value = Number(n);
    let unit = 0;
    while (value >= 1024 && unit < 5) {
      value /= 1024;
      unit++;
    }
    if (unit === 0) return `${n} bytes`;
    const shown = value.toFixed(value < 10 ? 2 : 1).replace(/\.0+$/, "");
    return `${shown} ${byteUnits[unit]}`;
  });
}

export function numberStatistics(text: string): string {
  const values = Array.from(text.matchAll(groupedNumbers()), (m) => Number(m[0].replaceAll(",", ""))).filter(Number.isFinite);
  if (values.length === 0) fail("No numbers found.");
  const sorted = [...values].sort((a, b) => a - b);
  const sum = values.reduce((a, b) => a + b, 0);
  const mean = sum / values.length;
  const middle = Math.floor(sorted.length / 2);
  const median = sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
  const deviation = Math.sqrt(values.reduce((a, v) => a + (v - mean) ** 2, 0) / values.length);
  return [
    `Count: ${values.length}`,
    `Sum: ${formatNumber(sum)}`,
    `Mean: ${formatNumber(mean)}`,
    `Median: ${formatNumber(median)}`,
    `Minimum: ${formatNumber(sorted[0]!)}`,
    `Maximum: ${formatNumber(sorted[sorted.length - 1]!)}`,
    `Standard deviation: ${formatNumber(deviation)}`,
  ].join("\n");
}

export function hexToRgb(text: string): string {
  return text.replace(/#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{4}|[0-9a-fA-F]{3})\b/g, (color) => {
    let digits = color.slice(1);
    if (digits.length <= 4) digits = [...digits].map((d) => d + d).join("");
    const [r, g, b, a] = digits.match(/../g)!.map((h) => parseInt(h, 16)) as [number, number, number, number?];
    if (a === undefined) return `rgb(${r}, ${g}, ${b})`;
    return `rgba(${r}, ${g}, ${b}, ${formatNumber(Math.round((a / 255) * 100) / 100)})`;
  });
}

export function rgbToHex(text: string): string {
  return text.replace(
    /rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*(\d+(?:\.\d+)?|\.\d+)(%)?\s*)?\)/gi,
    (all, r: string, g: string, b: string, alpha: string | undefined, percent: string | undefined) => {
      const parts = [r, g, b].map(Number);
      if (parts.some((p) => p > 255)) return all;
      const hex = (n: number) => n.toString(16).padStart(2, "0");
      let out = `#${parts.map(hex).join("")}`;
      if (alpha !== undefined) {
        const a = Number(alpha) / (percent ? 100 : 1);
        if (a < 0 || a > 1) return all;
        out += hex(Math.round(a * 255));
      }
      return out;
    },
  );
}

const wordsOfWhole = (text: string) =>
  text.replace(wholeNumbers(), (n) => {
    const value = BigInt(n);
    return (value < 0n ? -value : value) < 10n ** 18n ? numberWords(value) : n;
  });

const romanOfWhole = (text: string) =>
  text.replace(wholeNumbers(), (n) => {
    if (n.startsWith("-")) return n;
    const value = Number(n);
    return value >= 1 && value <= 3999 ? toRoman(value) : n;
  });

const G = "Numbers";

export const numbersEntries: Entry[] = [
  { group: G, label: "Add thousands separators", kind: "text", run: addThousandsSeparators },
  { group: G, label: "Remove thousands separators", kind: "text", run: removeThousandsSeparators },
  { group: G, label: "Round numbers…", kind: "text", ask: { label: "Decimal places", initial: "2" }, run: roundNumbers },
  { group: G, label: "Add to every number…", kind: "text", ask: { label: "Amount to add (negative subtracts)", initial: "1" }, run: addToNumbers },
  { group: G, label: "Multiply every number…", kind: "text", ask: { label: "Multiply by", initial: "2" }, run: multiplyNumbers },
  { group: G, label: "Numbers to words", kind: "text", run: wordsOfWhole },
  { group: G, label: "Numbers to Roman numerals", kind: "text", run: romanOfWhole },
  { group: G, label: "Roman numerals to numbers", kind: "text", run: fromRoman },
  { group: G, label: "Byte counts to KiB, MiB, GiB", kind: "text", run: byteCounts },
  { group: G, label: "Number statistics", kind: "report", run: numberStatistics },
  { group: G, label: "Hex colors to rgb()", kind: "text", run: hexToRgb },
  { group: G, label: "rgb() colors to hex", kind: "text", run: rgbToHex },
];

