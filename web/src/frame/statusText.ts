// The status bar's text for the active tab, and the window title.

import { encodingLabel } from "../documents/encodings";
import { grouped, hexOffset } from "../text/numbers";

export const separator = "  ·  ";

export type DiskState = "changed" | "unavailable";

export type SelectionSummary =
  | { kind: "column"; columns: number; rows: number }
  | { kind: "multiple"; count: number }
  | { kind: "range"; characters: number };

export interface TextTabStatus {
  kind: "text";
  line: number;
  /** The character offset in the line, or column mode's visual column, from 0. */
  column: number;
  selection: SelectionSummary;
  chosenLanguage?: string;
  guessedLanguage?: string;
  size: number;
  lineEnding: "crlf" | "cr" | "lf";
  mixedLineEndings: boolean;
  encoding: string;
  following: boolean;
  persistentSelection: boolean;
  filter?: { shown: number; lines: number };
  readOnly: boolean;
  disk?: DiskState;
}

export interface LargeTabStatus {
  kind: "large";
  size: number;
  encoding: string;
  disk?: DiskState;
}

export interface BytesTabStatus {
  kind: "bytes";
  size: number;
  offset: number;
  readOnly: boolean;
  disk?: DiskState;
}

export type TabStatus = TextTabStatus | LargeTabStatus | BytesTabStatus;

/** Files up to this size get the language their name suggests; larger ones are plain text. */
export const guessLimit = 2 * 1024 * 1024;

const plural = (count: number, one: string, many: string) => `${grouped(count)} ${count === 1 ? one : many}`;

function selectionPart(selection: SelectionSummary): string[] {
  switch (selection.kind) {
    case "column":
      return [`${plural(selection.columns, "column", "columns")} × ${plural(selection.rows, "row", "rows")}`];
    case "multiple":
      return [`${grouped(selection.count)} selections`];
    case "range":
      return selection.characters > 0 ? [`${plural(selection.characters, "character", "characters")} selected`] : [];
  }
}

function syntaxName(tab: TextTabStatus): string {
  if (tab.chosenLanguage) return tab.chosenLanguage;
  if (tab.size <= guessLimit && tab.guessedLanguage) return tab.guessedLanguage;
  return "Plain text";
}

function lineEndingName(tab: TextTabStatus): string {
  if (tab.mixedLineEndings) return "Mixed line endings";
  return tab.lineEnding === "crlf" ? "CRLF" : tab.lineEnding === "cr" ? "CR" : "LF";
}

/** The text of the status bar's `cursor` element; empty with no open tab. */
export function statusBarText(tab: TabStatus | null): string {
  if (tab === null) return "";
  const parts: string[] = [];
  switch (tab.kind) {
    case "large":
      parts.push(`${grouped(tab.size)} bytes`, encodingLabel(tab.encoding), "Large text file");
      break;
    case "bytes":
      parts.push(`${grouped(tab.size)} bytes`, `Offset ${hexOffset(tab.offset)}`);
      if (tab.readOnly) parts.push("Read-only");
      break;
    case "text":
      parts.push(`Ln ${grouped(tab.line)}, Col ${grouped(tab.column + 1)}`);
      parts.push(...selectionPart(tab.selection));
      parts.push(syntaxName(tab), lineEndingName(tab), encodingLabel(tab.encoding));
      if (tab.following) parts.push("Following file");
      if (tab.persistentSelection) parts.push("Persistent selection");
      if (tab.filter) parts.push(`${grouped(tab.filter.shown)} of ${grouped(tab.filter.lines)} lines shown`);
      if (tab.readOnly) parts.push("Read-only");
      break;
  }
  if (tab.disk === "changed") parts.push("Changed on disk");
  else if (tab.disk === "unavailable") parts.push("File unavailable on disk");
  return parts.join(separator);
}

/** The window title for the active tab, if any. */
export function windowTitle(tab: { name: string; modified: boolean } | null): string {
  if (tab === null) return "Brightquill";
  return `${tab.modified ? "• " : ""}${tab.name} — Brightquill`;
}
