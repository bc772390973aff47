// Text toolbox, group "Dates and times".

import { formatNumber } from "../../text/decimal";
import { fail, type Entry } from "./entry";

const months = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const dayMs = 86_400_000;

/** Milliseconds of the UTC day, or null when the calendar has no such day. */
export function realDate(year: number, month: number, day: number): number | null {
  if (month < 1 || month > 12 || day < 1) return null;
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return date.getUTCMonth() === month - 1 && date.getUTCDate() === day ? date.getTime() : null;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function isoDate(ms: number): string {
  const d = new Date(ms);
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

const datePattern = () => /\b(\d{4})-(\d{2})-(\d{2})\b/g;

export function readableDates(text: string): string {
  return text.replace(
    /\b(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?(\.\d+)?(Z|[+-]\d{2}:?\d{2})?|\b)/g,
    (all, y: string, mo: string, d: string, h?: string, mi?: string, s?: string, _f?: string, zone?: string) => {
      if (realDate(+y, +mo, +d) === null) return all;
      let out = `${months[+mo - 1]} ${+d}, ${+y}`;
      if (h === undefined) return out;
      if (+h > 23 || +mi! > 59 || (s !== undefined && +s > 59)) return all;
      out += ` ${+h % 12 === 0 ? 12 : +h % 12}:${mi} ${+h < 12 ? "AM" : "PM"}`;
      if (zone === "Z") out += " UTC";
      else if (zone) out += ` ${zone.slice(0, 3)}:${zone.slice(-2)}`;
      return out;
    },
  );
}

interface FoundDate {
  text: string;
  ms: number;
}

function datesIn(text: string): FoundDate[] {
  return Array.from(text.matchAll(datePattern()), (m) => {
    const ms = realDate(+m[1]!, +m[2]!, +m[3]!);
    if (ms === null) fail(`${+m[1]!}-${+m[2]!}-${+m[3]!} isn’t a real date.`);
    return { text: m[0], ms };
  });
}

export function addDays(text: string, answer: string): string {
  if (!/^-?\d+$/.test(answer.trim())) fail("Enter a whole number of days, such as 30 or -7.");
  const days = Number(answer.trim());
  if (datesIn(text).length === 0) fail("Select a date written as YYYY-MM-DD.");
  return text.replace(datePattern(), (_all, y: string, m: string, d: string) => isoDate(realDate(+y, +m, +d)! + days * dayMs));
}

export function daysBetween(text: string): string {
  const dates = datesIn(text);
  if (dates.length < 2) fail("Select two dates written as YYYY-MM-DD.");
  const lines: string[] = [];
  for (let i = 1; i < dates.length; i++) {
    const [a, b] = [dates[i - 1]!, dates[i]!];
    const diff = Math.round((b.ms - a.ms) / dayMs);
    const weeks = formatNumber(Math.round((diff / 7) * 10) / 10);
    lines.push(`${a.text} to ${b.text}: ${diff} ${Math.abs(diff) === 1 ? "day" : "days"} (${weeks} weeks)`);
  }
  return lines.join("\n");
}

export function localIsoDate(now: Date): string {
  return `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export const utcIsoDateTime = (now: Date): string => `${isoDate(now.getTime())}T${now.toISOString().slice(11, 19)}Z`;

export function localTime(now: Date): string {
  const h = now.getHours();
  return `${h % 12 === 0 ? 12 : h % 12}:${pad(now.getMinutes())} ${h < 12 ? "AM" : "PM"}`;
}

const G = "Dates and times";

export const datesEntries: Entry[] = [
  { group: G, label: "ISO dates to readable dates", kind: "text", run: readableDates },
  { group: G, label: "Add days to dates…", kind: "text", ask: { label: "Days to add (negative subtracts)", initial: "30" }, run: addDays },
  { group: G, label: "Days between dates", kind: "report", run: daysBetween },
  { group: G, label: "Insert ISO date", kind: "insert", run: () => localIsoDate(new Date()) },
  { group: G, label: "Insert ISO date and time (UTC)", kind: "insert", run: () => utcIsoDateTime(new Date()) },
  { group: G, label: "Insert Unix time", kind: "insert", run: () => String(Math.floor(Date.now() / 1000)) },
  { group: G, label: "Insert time", kind: "insert", run: () => localTime(new Date()) },
];
