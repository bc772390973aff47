// Text toolbox, group "Whitespace and characters".

import { codePointName } from "../../text/units";
import type { Entry } from "./entry";

const invisibleRanges: ReadonlyArray<readonly [number, number]> = [
  [0xad, 0xad], [0x34f, 0x34f], [0x61c, 0x61c], [0x115f, 0x1160], [0x17b4, 0x17b5], [0x180e, 0x180e],
  [0x200b, 0x200f], [0x202a, 0x202e], [0x2060, 0x2064], [0x2066, 0x206f], [0x3164, 0x3164], [0xfeff, 0xfeff],
  [0xffa0, 0xffa0],
];
const noBreakSpaces = new Set([0xa0, 0x2007, 0x202f]);

export const isInvisible = (cp: number): boolean => invisibleRanges.some(([from, to]) => cp >= from && cp <= to);

function mapCharacters(text: string, map: (ch: string, cp: number) => string): string {
  let out = "";
  for (const ch of text) out += map(ch, ch.codePointAt(0)!);
  return out;
}

export const removeInvisible = (text: string) =>
  mapCharacters(text, (ch, cp) => (isInvisible(cp) ? "" : noBreakSpaces.has(cp) ? " " : ch));
export const revealInvisible = (text: string) =>
  mapCharacters(text, (ch, cp) => (isInvisible(cp) || noBreakSpaces.has(cp) ? `<${codePointName(cp)}>` : ch));

// eslint-disable-next-line no-control-regex
const ansiSequences = /\u001b\[[0-9;?]*[ -/]*[@-~]|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)/gu;

const G = "Whitespace and characters";

export const whitespaceEntries: Entry[] = [
  { group: G, label: "Trim both ends of each line", kind: "lines", run: (lines) => lines.map((l) => l.trim()) },
  {
    group: G, label: "Collapse spaces", kind: "lines",
    run: (lines) => lines.map((l) => {
      const lead = /^[ \t]*/.exec(l)![0];
      return lead + l.slice(lead.length).replace(/[ \t]{2,}/g, " ");
    }),
  },
  { group: G, label: "Remove all whitespace", kind: "text", run: (t) => t.replace(/\s+/gu, "") },
  { group: G, label: "Remove invisible characters", kind: "text", run: removeInvisible },
  { group: G, label: "Reveal invisible characters", kind: "text", run: revealInvisible },
  // eslint-disable-next-line no-control-regex
  { group: G, label: "Remove control characters", kind: "text", run: (t) => t.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/g, "") },
  { group: G, label: "Normalize Unicode (NFC)", kind: "text", run: (t) => t.normalize("NFC") },
  { group: G, label: "Simplify Unicode (NFKC)", kind: "text", run: (t) => t.normalize("NFKC") },
  { group: G, label: "Remove ANSI color codes", kind: "text", run: (t) => t.replace(ansiSequences, "") },
  { group: G, label: "Remove non-ASCII characters", kind: "text", run: (t) => t.replace(/[\u0080-\uffff]/g, "") },
  { group: G, label: "Remove punctuation", kind: "text", run: (t) => t.replace(/\p{P}/gu, "") },
  { group: G, label: "Remove digits", kind: "text", run: (t) => t.replace(/\p{Nd}/gu, "") },
];
