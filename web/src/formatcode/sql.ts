// Format SQL around the formatter: GO batches formatted one by one, the
// dialect fallback, and function calls kept without a space before "(".

import type { SqlDialect } from "./kind";

/** Formats one batch in a dialect; throws with the formatter's message. */
export type SqlFormatter = (text: string, dialect: SqlDialect) => string;

const goLine = /^[ \t]*go(?:[ \t]+\d+)?[ \t]*$/i;

/** The dialect asked for, else plain "sql"; both failing gives the first line of the message. */
function formatBatch(text: string, dialect: SqlDialect, format: SqlFormatter): string {
  let failure: unknown;
  for (const language of dialect === "sql" ? ["sql" as const] : [dialect, "sql" as const]) {
    try {
      return format(text, language);
    } catch (error) {
      failure ??= error;
    }
  }
  const message = failure instanceof Error ? failure.message : String(failure);
  throw `This SQL couldn’t be read: ${message.split("\n")[0]}`;
}

/** Cuts the text at lines holding only GO (with an optional count) and formats each batch. */
export function formatBatches(text: string, dialect: SqlDialect, format: SqlFormatter): string {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  if (!lines.some((line) => goLine.test(line))) return formatBatch(text, dialect, format);
  let out = "";
  let batch: string[] = [];
  const flush = () => {
    const source = batch.join("\n");
    batch = [];
    if (source.trim() === "") return;
    const formatted = formatBatch(source, dialect, format);
    if (formatted !== "") out += formatted + "\n";
  };
  for (const line of lines) {
    if (goLine.test(line)) {
      flush();
      out += line.trim() + "\n";
    } else batch.push(line);
  }
  flush();
  return out.replace(/\n+$/, "");
}

export interface Piece {
  kind: "code" | "quoted";
  text: string;
}

/**
 * Splits SQL into code and quoted pieces (strings, quoted names and
 * comments). The bracket form quotes with '', "" and [] doubled to escape
 * and has -- and block comments; the backslash form escapes with "\", also
 * quotes with backticks and has # comments too.
 */
export function sqlPieces(text: string, backslash: boolean): Piece[] {
  const pieces: Piece[] = [];
  let code = "";
  let at = 0;
  const quoted = (end: number) => {
    if (code) pieces.push({ kind: "code", text: code });
    code = "";
    pieces.push({ kind: "quoted", text: text.slice(at, end) });
    at = end;
  };
  const closers: Record<string, string> = backslash ? { "'": "'", '"': '"', "`": "`" } : { "'": "'", '"': '"', "[": "]" };
  while (at < text.length) {
    const ch = text[at]!;
    const closer = closers[ch];
    if (closer) {
      let end = at + 1;
      for (; end < text.length; end++) {
        if (backslash && text[end] === "\\") end++;
        else if (text[end] === closer) {
          if (text[end + 1] === closer) end++;
          else break;
        }
      }
      quoted(Math.min(end + 1, text.length));
    } else if (text.startsWith("--", at) || (backslash && ch === "#")) {
      const end = text.indexOf("\n", at);
      quoted(end < 0 ? text.length : end);
    } else if (text.startsWith("/*", at)) {
      const end = text.indexOf("*/", at + 2);
      quoted(end < 0 ? text.length : end + 2);
    } else {
      code += ch;
      at++;
    }
  }
  if (code) pieces.push({ kind: "code", text: code });
  return pieces;
}

const callPattern = /(?<![\w$#@])([A-Za-z_][\w$#@]*)\(/g;
const spacedCallPattern = /(?<![\w$#@])([A-Za-z_][\w$#@]*)[ \t]+\(/g;

/** Names the input writes directly before "(" lose the space the formatter put there. */
export function restoreCallSpacing(input: string, output: string, backslash: boolean): string {
  const called = new Set<string>();
  for (const piece of sqlPieces(input, backslash)) {
    if (piece.kind !== "code") continue;
    for (const match of piece.text.matchAll(callPattern)) called.add(match[1]!.toLowerCase());
  }
  if (called.size === 0) return output;
  return sqlPieces(output, backslash)
    .map((piece) =>
      piece.kind === "code" ? piece.text.replace(spacedCallPattern, (all, name: string) => (called.has(name.toLowerCase()) ? `${name}(` : all)) : piece.text,
    )
    .join("");
}

/** The whole of Format SQL's text work: batches, call spacing and the input's final line break. */
export function formatSql(text: string, dialect: SqlDialect, format: SqlFormatter): string {
  const backslash = dialect === "mysql";
  let result = restoreCallSpacing(text, formatBatches(text, dialect, format), backslash);
  if (/\r?\n$|\r$/.test(text) && !result.endsWith("\n")) result += "\n";
  return result;
}
