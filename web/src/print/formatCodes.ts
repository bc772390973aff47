// Header and footer formats: "&l", "&c" and "&r" choose a box, "&n", "&f",
// "&fl", "&p", "&t" and "&&" insert the tab's details or the counters, and
// strftime-like "%" codes the printing time.

export type BoxName = "left" | "center" | "right";
export type Piece = string | { counter: "page" | "total" };
export type Boxes = Record<BoxName, Piece[]>;

export interface FormatContext {
  name: string;
  /** The file's path, or the name for an unsaved tab. */
  path: string;
  firstLine: string;
  time: Date;
  locale?: string;
}

const two = (n: number) => String(n).padStart(2, "0");

function dayOfYear(time: Date): number {
  const start = new Date(time.getFullYear(), 0, 1);
  const today = new Date(time.getFullYear(), time.getMonth(), time.getDate());
  return Math.round((today.getTime() - start.getTime()) / 86_400_000);
}

/** Week of the year with weeks starting on Sunday (`mondayFirst` false) or Monday. */
export function weekOfYear(time: Date, mondayFirst: boolean): number {
  const weekday = mondayFirst ? (time.getDay() + 6) % 7 : time.getDay();
  return Math.floor((dayOfYear(time) + 7 - weekday) / 7);
}

function zoneName(time: Date, locale: string | undefined): string {
  const part = new Intl.DateTimeFormat(locale, { timeZoneName: "short" }).formatToParts(time).find((p) => p.type === "timeZoneName");
  return part?.value ?? "";
}

function dayPeriod(time: Date, locale: string | undefined): string {
  const parts = new Intl.DateTimeFormat(locale, { hour: "numeric", hour12: true }).formatToParts(time);
  return parts.find((p) => p.type === "dayPeriod")?.value ?? (time.getHours() < 12 ? "AM" : "PM");
}

/** The text of one "%" code, or undefined when the letter is no code. */
export function dateCode(letter: string, time: Date, locale?: string): string | undefined {
  const part = (options: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(locale, options).format(time);
  switch (letter) {
    case "a": return part({ weekday: "short" });
    case "A": return part({ weekday: "long" });
    case "b": return part({ month: "short" });
    case "B": return part({ month: "long" });
    case "c": return part({ dateStyle: "short", timeStyle: "medium" });
    case "d": return two(time.getDate());
    case "m": return two(time.getMonth() + 1);
    case "y": return two(time.getFullYear() % 100);
    case "Y": return String(time.getFullYear());
    case "H": return two(time.getHours());
    case "I": return two(time.getHours() % 12 || 12);
    case "M": return two(time.getMinutes());
    case "S": return two(time.getSeconds());
    case "p": return dayPeriod(time, locale);
    case "j": return String(dayOfYear(time) + 1).padStart(3, "0");
    case "U": return two(weekOfYear(time, false));
    case "W": return two(weekOfYear(time, true));
    case "w": return String(time.getDay());
    case "x": return part({ dateStyle: "short" });
    case "X": return part({ timeStyle: "medium" });
    case "Z": return zoneName(time, locale);
    case "%": return "%";
    default: return undefined;
  }
}

/** Whether a format uses the printing time (any date code but "%%"). */
export function usesDate(format: string): boolean {
  for (let i = 0; i < format.length - 1; i++) {
    if (format[i] !== "%") continue;
    const letter = format[i + 1]!;
    if (letter === "%") {
      i++;
      continue;
    }
    if (dateCode(letter, new Date(0)) !== undefined) return true;
  }
  return false;
}

/** Reads a format left to right into its three boxes. */
export function parseFormat(format: string, context: FormatContext): Boxes {
  const boxes: Boxes = { left: [], center: [], right: [] };
  let box: BoxName = "left";
  const add = (piece: Piece) => {
    const list = boxes[box];
    const last = list[list.length - 1];
    if (typeof piece === "string" && typeof last === "string") list[list.length - 1] = last + piece;
    else list.push(piece);
  };
  for (let i = 0; i < format.length; i++) {
    const c = format[i]!;
    const next = format[i + 1];
    if (c === "&" && next !== undefined) {
      const code = next === "f" && format[i + 2] === "l" ? "fl" : next;
      let used = true;
      switch (code) {
        case "l": box = "left"; break;
        case "c": box = "center"; break;
        case "r": box = "right"; break;
        case "n": add(context.name); break;
        case "fl": add(context.firstLine); break;
        case "f": add(context.path); break;
        case "p": add({ counter: "page" }); break;
        case "t": add({ counter: "total" }); break;
        case "&": add("&"); break;
        default: used = false;
      }
      if (used) {
        i += code.length;
        continue;
      }
    } else if (c === "%" && next !== undefined) {
      const text = dateCode(next, context.time, context.locale);
      if (text !== undefined) {
        add(text);
        i++;
        continue;
      }
    }
    add(c);
  }
  return boxes;
}

/** A box's text on one page. */
export function boxText(pieces: readonly Piece[], page: number, total: number): string {
  return pieces.map((p) => (typeof p === "string" ? p : String(p.counter === "page" ? page : total))).join("");
}

export const emptyBoxes = (boxes: Boxes): boolean => boxes.left.length + boxes.center.length + boxes.right.length === 0;
