// Format Markdown table: the table's rows split into cells and padded so the
// columns line up, the delimiter row keeping its alignment colons.

import { codePointLength } from "../text/units";

export const notATableText = "Select a Markdown table: a header row, a row of dashes, then the data rows.";

/** A row's cells: trimmed, outer pipes removed, split at every pipe not after a backslash. */
export function tableCells(line: string): string[] {
  let row = line.trim();
  if (row.startsWith("|")) row = row.slice(1);
  if (row.endsWith("|") && !row.endsWith("\\|")) row = row.slice(0, -1);
  return row.split(/(?<!\\)\|/).map((cell) => cell.trim());
}

const delimiterCell = /^:?-+:?$/;

/** The aligned lines of a table, or the failure text when the lines are not one. */
export function alignTable(lines: readonly string[]): string[] {
  const rows = lines.map(tableCells);
  if (rows.length < 2 || !rows[1]!.every((cell) => delimiterCell.test(cell))) throw notATableText;
  const columns = Math.max(...rows.map((r) => r.length));
  const widths: number[] = [];
  for (let c = 0; c < columns; c++) {
    let width = 3;
    rows.forEach((row, r) => {
      if (r !== 1) width = Math.max(width, codePointLength(row[c] ?? ""));
    });
    widths.push(width);
  }
  return rows.map((row, r) => {
    const cells = widths.map((width, c) => {
      const cell = row[c] ?? "";
      if (r !== 1) return cell + " ".repeat(width - codePointLength(cell));
      const left = cell.startsWith(":") ? ":" : "-";
      const right = cell.length > 1 && cell.endsWith(":") ? ":" : "-";
      return left + "-".repeat(width - 2) + right;
    });
    return `| ${cells.join(" | ")} |`;
  });
}
