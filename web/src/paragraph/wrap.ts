// Hard wrapping: each line cut into pieces of at most a number of cells,
// preferably at whitespace after a word, the whitespace at the cut dropped.

import { nextCell } from "../column/columns";
import { wholeAnswer } from "./answers";

const isBlank = (code: number) => code === 32 || code === 9;

/** The pieces of one line; an empty line is one empty piece. */
export function wrapLine(line: string, column: number, tabWidth: number): string[] {
  const pieces: string[] = [];
  let start = 0;
  while (start < line.length) {
    let width = 0;
    let i = start;
    // The start of the last blank run after a non-blank character, inside the piece or right at its end.
    let cut = -1;
    while (i < line.length) {
      const code = line.charCodeAt(i);
      if (isBlank(code) && i > start && !isBlank(line.charCodeAt(i - 1))) cut = i;
      const cell = code === 9 ? tabWidth - (width % tabWidth) : 1;
      if (width + cell > column && i > start) break;
      width += cell;
      i = nextCell(line, i);
    }
    if (i >= line.length) {
      pieces.push(line.slice(start));
      break;
    }
    if (cut > start) {
      pieces.push(line.slice(start, cut));
      let after = cut;
      while (after < line.length && isBlank(line.charCodeAt(after))) after++;
      start = after;
    } else {
      pieces.push(line.slice(start, i));
      start = i;
    }
  }
  return pieces.length === 0 ? [""] : pieces;
}

/** Every line of the text wrapped at the column. */
export function wrapText(text: string, column: number, tabWidth: number): string {
  return text
    .split("\n")
    .flatMap((line) => wrapLine(line, column, tabWidth))
    .join("\n");
}

/** The column answer: digits from 1 to 10,000. */
export const readWrapColumn = (answer: string): number => wholeAnswer(answer, 1, 10000, "Enter a column between 1 and 10,000.");
