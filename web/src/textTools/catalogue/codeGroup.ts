// Text toolbox, groups "Code" and "Generators".

import { codePointLength } from "../../text/units";
import { fail, type Entry } from "./entry";

/** Removes line and block comments outside string literals, then trailing spaces and tabs. */
export function stripComments(text: string): string {
  let out = "";
  let i = 0;
  while (i < text.length) {
    const ch = text[i]!;
    if (ch === '"' || ch === "'") {
      let j = i + 1;
      while (j < text.length && text[j] !== ch && text[j] !== "\n") j += text[j] === "\\" ? 2 : 1;
      j = Math.min(text[j] === ch ? j + 1 : j, text.length);
      out += text.slice(i, j);
      i = j;
    } else if (ch === "`") {
      const end = text.indexOf("`", i + 1);
      const j = end < 0 ? text.length : end + 1;
      out += text.slice(i, j);
      i = j;
    } else if (text.startsWith("/*", i)) {
      const end = text.indexOf("*/", i + 2);
      i = end < 0 ? text.length : end + 2;
    } else if (text.startsWith("//", i) && !/[:\w]/.test(text[i - 1] ?? "")) {
      const end = text.indexOf("\n", i);
      i = end < 0 ? text.length : end;
    } else {
      out += ch;
      i++;
    }
  }
  return out.replace(/[ \t]+$/gm, "");
}

export function commentBox(lines: string[]): string[] {
  const width = Math.max(0, ...lines.map(codePointLength));
  return [
    `/${"*".repeat(width + 4)}`,
    ...lines.map((l) => ` * ${l}${" ".repeat(width - codePointLength(l))} *`),
    ` ${"*".repeat(width + 3)}/`,
  ];
}

export function randomHexToken(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function numberSequence(answer: string): string {
  const m = /^\s*(-?\d+)\s*(?:-|to|\.\.)\s*(-?\d+)\s*(?:step\s*(\d+)\s*)?$/i.exec(answer);
  if (!m) fail("Enter a range such as 1-10, or 0 to 100 step 5.");
  const start = BigInt(m[1]!);
  const end = BigInt(m[2]!);
  const step = BigInt(m[3] ?? "1");
  if (step < 1n) fail("The step must be 1 or more.");
  const span = end >= start ? end - start : start - end;
  const count = span / step + 1n;
  if (count > 100_000n) fail("That’s more than 100,000 numbers.");
  const direction = end >= start ? step : -step;
  const values: string[] = [];
  for (let i = 0n, v = start; i < count; i++, v += direction) values.push(String(v));
  return values.join("\n");
}

export function separatorLine(answer: string): string {
  const m = /^(.)(\d+)$/su.exec(answer.trim());
  const width = m ? Number(m[2]) : 0;
  if (!m || width < 1 || width > 1000) fail("Enter a character followed by a width up to 1000, such as =80.");
  return m[1]!.repeat(width);
}

const C = "Code";
const G = "Generators";

export const codeEntries: Entry[] = [
  { group: C, label: "Strip // and /* */ comments", kind: "text", run: stripComments },
  { group: C, label: "Backslashes to forward slashes", kind: "text", run: (t) => t.replaceAll("\\", "/") },
  { group: C, label: "Forward slashes to backslashes", kind: "text", run: (t) => t.replaceAll("/", "\\") },
  { group: C, label: "Double the backslashes", kind: "text", run: (t) => t.replaceAll("\\", "\\\\") },
  { group: C, label: "Swap single and double quotes", kind: "text", run: (t) => t.replace(/['"]/g, (q) => (q === "'" ? '"' : "'")) },
  { group: C, label: "Comment box", kind: "lines", run: commentBox },
];

export const generatorEntries: Entry[] = [
  { group: G, label: "Insert random hex token", kind: "insert", run: randomHexToken },
  { group: G, label: "Insert number sequence…", kind: "insert", ask: { label: "From and to, such as 1-10", initial: "1-10" }, run: numberSequence },
  { group: G, label: "Insert separator line", kind: "insert", ask: { label: "Character and width, such as =80", initial: "-80" }, run: separatorLine },
];
