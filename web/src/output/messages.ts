// The Output panel's text: line breaks and terminal escapes cleaned up, and
// the lines that name a file and a line found as messages.

import { isEncoding, type Encoding } from "../documents/encodings";

export interface OutputMessage {
  path: string;
  line: number;
  column?: number;
  encoding?: Encoding;
  /** The offsets of its line in the text. */
  from: number;
  to: number;
  /** The line's index. */
  row: number;
}

// ESC "[", parameters "0"-"?", intermediates " "-"/", one final "@"-"~".
const escapeSequence = new RegExp(`${String.fromCharCode(27)}\\[[0-?]*[ -/]*[@-~]`, "g");

/** CR LF and lone CR become LF; terminal escape sequences are removed. */
export function cleanOutput(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(escapeSequence, "");
}

const wholeNumber = (text: string | undefined): number | undefined => {
  if (text === undefined) return undefined;
  const value = Number(text);
  return Number.isSafeInteger(value) && value >= 1 ? value : undefined;
};

/** Absolute here: a leading "/". */
export function isAbsolutePath(path: string): boolean {
  return path.startsWith("/");
}

type Found = Omit<OutputMessage, "from" | "to" | "row">;

/** A location that may be a JSON string; undefined when a quoted one does not read. */
function locationPath(text: string): { path: string; rest: string } | undefined {
  if (!text.startsWith('"')) return { path: text, rest: "" };
  const quoted = /^"(?:[^"\\]|\\.)*"/.exec(text);
  if (!quoted) return undefined;
  try {
    const path = JSON.parse(quoted[0]) as unknown;
    return typeof path === "string" ? { path, rest: text.slice(quoted[0].length) } : undefined;
  } catch {
    return undefined;
  }
}

const locationTail = /:(\d+):(\d+)(?:;encoding=([a-z0-9-]+))?$/;

/** A search-result line: "<path>:<line>:<column>[;encoding=<name>]<tab>…" or "<path><tab>;encoding=<name>". */
function searchResult(line: string): Found | undefined {
  const tab = line.indexOf("\t");
  if (tab < 0) return undefined;
  const location = line.slice(0, tab);
  const usable = (path: string) => isAbsolutePath(path) && !path.includes("\u0000");
  const withEncoding = (found: Found, name: string | undefined): Found | undefined => {
    if (name === undefined) return found;
    return isEncoding(name) ? { ...found, encoding: name } : undefined;
  };
  const read = locationPath(location);
  if (read) {
    const tail = read.path === location ? locationTail.exec(location) : locationTail.exec(read.rest);
    const path = read.path === location && tail ? location.slice(0, tail.index) : read.path;
    const exact = tail && (read.path === location || tail.index === 0);
    const lineNumber = wholeNumber(tail?.[1]);
    const column = wholeNumber(tail?.[2]);
    if (exact && lineNumber !== undefined && column !== undefined && usable(path)) {
      return withEncoding({ path, line: lineNumber, column }, tail[3]);
    }
  }
  const fileOnly = /^;encoding=([a-z0-9-]+)$/.exec(line.slice(tab + 1));
  const file = locationPath(location);
  if (fileOnly && file && file.rest === "" && usable(file.path)) return withEncoding({ path: file.path, line: 1 }, fileOnly[1]);
  return undefined;
}

const traceback = /^File "([^"]+)", line (\d+)/;
const parenthesised = /^(.+?)\((\d+)(?:,\s*(\d+))?\)\s*:/;
const colonSeparated = /^(.+?):(\d+)(?::(\d+))?(?=:|\s|$)/;

function cleanPath(path: string): string {
  const trimmed = path.trim();
  return trimmed.length >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"') ? trimmed.slice(1, -1) : trimmed;
}

/** The message a line names, if any. */
export function lineMessage(line: string): Found | undefined {
  const result = searchResult(line);
  if (result) return result;
  const text = line.replace(/^\s+/, "").replace(/^-->\s*/, "");
  for (const shape of [traceback, parenthesised, colonSeparated]) {
    const match = shape.exec(text);
    if (!match) continue;
    const path = cleanPath(match[1]!);
    const lineNumber = wholeNumber(match[2]);
    const column = match[3] === undefined ? undefined : wholeNumber(match[3]);
    if (path === "" || lineNumber === undefined || (match[3] !== undefined && column === undefined)) continue;
    return column === undefined ? { path, line: lineNumber } : { path, line: lineNumber, column };
  }
  return undefined;
}

/** The messages of a cleaned text found a number of lines at a time, so that a long text need not be read in one go. */
export class MessageScan {
  private at = 0;
  private row = 0;
  private readonly messages: OutputMessage[] = [];

  constructor(private readonly text: string) {}

  get done(): boolean {
    return this.at > this.text.length;
  }

  /** The messages found so far, in order. */
  get found(): readonly OutputMessage[] {
    return this.messages;
  }

  /** Reads up to `lines` more lines. */
  advance(lines: number): void {
    const text = this.text;
    for (let n = 0; n < lines && this.at <= text.length; n++) {
      const end = text.indexOf("\n", this.at);
      const lineEnd = end < 0 ? text.length : end;
      const found = lineMessage(text.slice(this.at, lineEnd));
      if (found) this.messages.push({ ...found, from: this.at, to: lineEnd, row: this.row });
      this.row++;
      this.at = lineEnd + 1;
    }
  }

  /** Every message of the text, in order. */
  all(): OutputMessage[] {
    this.advance(Infinity);
    return this.messages;
  }
}

/** Every message of a cleaned text, in order. */
export function findMessages(text: string): OutputMessage[] {
  return new MessageScan(text).all();
}

/** The message to open next from the caret: the first starting after it, else the first. */
export function nextMessage(messages: readonly OutputMessage[], caret: number): OutputMessage | undefined {
  return messages.find((m) => m.from > caret) ?? messages[0];
}

/** The last message starting before the caret that is not the one under it, else the last. */
export function previousMessage(messages: readonly OutputMessage[], caret: number): OutputMessage | undefined {
  const under = messages.find((m) => m.from <= caret && caret <= m.to);
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i]!;
    if (m.from < caret && m !== under) return m;
  }
  return messages[messages.length - 1];
}

/** Where a relative path is looked for, in order, each tried once; an absolute path as it is. */
export function candidatePaths(path: string, folders: ReadonlyArray<string | undefined>): string[] {
  if (isAbsolutePath(path)) return [path];
  const out: string[] = [];
  for (const folder of folders) {
    if (!folder) continue;
    const base = folder.replace(/\/+$/, "");
    const joined = `${base}/${path}`;
    if (!out.includes(joined)) out.push(joined);
  }
  if (!out.includes(path)) out.push(path);
  return out;
}

/** The line holding `offset` in the text: its start and end. */
export function lineAround(text: string, offset: number): { from: number; to: number } {
  const from = offset === 0 ? 0 : text.lastIndexOf("\n", offset - 1) + 1;
  const end = text.indexOf("\n", offset);
  return { from, to: end < 0 ? text.length : end };
}

/** Characters of output in one batch; a frame adds as many batches as its time allows. */
export const batchSize = 32 * 1024;

/** The text in batches of about `batchSize` characters, each ending at a line break where one is near. */
export function batches(text: string): string[] {
  const out: string[] = [];
  for (let at = 0; at < text.length; ) {
    let end = Math.min(text.length, at + batchSize);
    if (end < text.length) {
      const lineEnd = text.lastIndexOf("\n", end - 1);
      if (lineEnd >= at) end = lineEnd + 1;
      else if ((text.charCodeAt(end - 1) & 0xfc00) === 0xd800) end--;
    }
    out.push(text.slice(at, end));
    at = end;
  }
  return out;
}
