// Trim on save: every run of spaces and tabs at a line's end goes.

import { ChangeSet, type Text } from "@codemirror/state";

/** The deletions that remove trailing spaces and tabs from every line. */
export function trailingWhitespaceChanges(doc: Text): ChangeSet {
  const ranges: Array<{ from: number; to: number }> = [];
  for (let n = 1; n <= doc.lines; n++) {
    const line = doc.line(n);
    let end = line.text.length;
    while (end > 0 && (line.text.charCodeAt(end - 1) === 32 || line.text.charCodeAt(end - 1) === 9)) end--;
    if (end < line.text.length) ranges.push({ from: line.from + end, to: line.to });
  }
  return ChangeSet.of(ranges, doc.length);
}
