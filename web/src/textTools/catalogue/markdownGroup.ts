// Text toolbox, group "Markdown".

import { isBlank } from "../editTools";
import { fail, type Entry } from "./entry";

const listMarker = /^[-*+]\s+\[[ xX]\]\s+|^[-*+]\s+|^\d+[.)]\s+/u;

function splitIndent(line: string): [string, string] {
  const indent = /^\s*/u.exec(line)![0];
  return [indent, line.slice(indent.length)];
}

const withoutMarker = (rest: string) => rest.replace(listMarker, "");

function relist(lines: string[], marker: (n: number) => string): string[] {
  let n = 0;
  return lines.map((line) => {
    if (isBlank(line)) return line;
    const [indent, rest] = splitIndent(line);
    return indent + marker(++n) + withoutMarker(rest);
  });
}

export function toggleMarker(text: string, marker: string): string {
  const inside = text.slice(marker.length, text.length - marker.length);
  const holdsMarker =
    marker.length === 1
      ? [...inside].some((ch, i, all) => ch === marker && all[i - 1] !== marker && all[i + 1] !== marker)
      : inside.includes(marker);
  const wrapped = text.length >= 2 * marker.length && text.startsWith(marker) && text.endsWith(marker) && !holdsMarker;
  return wrapped ? inside : marker + text + marker;
}

export function makeLink(text: string): string {
  const trimmed = text.trim();
  return /^(?:https?:\/\/|www\.|mailto:)\S*$/i.test(trimmed) ? `[](${trimmed})` : `[${text}]()`;
}

export const raiseHeading = (lines: string[]) =>
  lines.map((line) => {
    if (/^#{2,6}(?=\s)/u.test(line)) return line.slice(1);
    if (/^#(?=\s)/u.test(line) || isBlank(line)) return line;
    return `###### ${line.replace(/^[#\s]+/u, "")}`;
  });

export const lowerHeading = (lines: string[]) =>
  lines.map((line) => {
    if (/^#{1,5}(?=\s)/u.test(line)) return `#${line}`;
    if (/^######(?=\s)/u.test(line)) return line.replace(/^######\s+/u, "");
    return isBlank(line) ? line : `# ${line}`;
  });

export function codeBlock(text: string): string {
  const trailing = text.endsWith("\n");
  return `\`\`\`\n${trailing ? text.slice(0, -1) : text}\n\`\`\`${trailing ? "\n" : ""}`;
}

export function tableOfContents(text: string): string {
  const used = new Set<string>();
  const rows: string[] = [];
  let fenced = false;
  for (const line of text.split("\n")) {
    if (/^\s*(?:```|~~~)/.test(line)) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    const heading = /^(#{1,6})\s+(.*?)(?:\s+#+)?\s*$/u.exec(line);
    if (!heading || heading[2] === "") continue;
    const title = heading[2]!;
    const base = title
      .toLowerCase()
      .replace(/[^\p{L}\p{M}\p{Nd}\s_-]/gu, "")
      .trim()
      .replace(/ /g, "-");
    let anchor = base;
    for (let n = 1; used.has(anchor); n++) anchor = `${base}-${n}`;
    used.add(anchor);
    rows.push(`${"  ".repeat(heading[1]!.length - 1)}- [${title}](#${anchor})`);
  }
  if (rows.length === 0) fail("No Markdown headings found.");
  return rows.join("\n");
}

const G = "Markdown";

export const markdownEntries: Entry[] = [
  { group: G, label: "Bulleted list", kind: "lines", run: (lines) => relist(lines, () => "- ") },
  { group: G, label: "Numbered list", kind: "lines", run: (lines) => relist(lines, (n) => `${n}. `) },
  { group: G, label: "Task list", kind: "lines", run: (lines) => relist(lines, () => "- [ ] ") },
  {
    group: G, label: "Remove list markers", kind: "lines",
    run: (lines) => lines.map((l) => {
      const [indent, rest] = splitIndent(l);
      return indent + withoutMarker(rest);
    }),
  },
  { group: G, label: "Bold", kind: "text", selection: true, run: (t) => toggleMarker(t, "**") },
  { group: G, label: "Italic", kind: "text", selection: true, run: (t) => toggleMarker(t, "_") },
  { group: G, label: "Inline code", kind: "text", selection: true, run: (t) => toggleMarker(t, "`") },
  { group: G, label: "Strikethrough", kind: "text", selection: true, run: (t) => toggleMarker(t, "~~") },
  { group: G, label: "Make link", kind: "text", selection: true, run: makeLink },
  { group: G, label: "Raise heading level", kind: "lines", run: raiseHeading },
  { group: G, label: "Lower heading level", kind: "lines", run: lowerHeading },
  { group: G, label: "Block quote", kind: "lines", run: (lines) => lines.map((l) => `> ${l}`) },
  { group: G, label: "Code block", kind: "text", selection: true, run: codeBlock },
  { group: G, label: "Table of contents", kind: "report", run: tableOfContents },
];
