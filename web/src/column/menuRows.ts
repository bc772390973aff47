// The Column menu's tools, Edit › Selection and Edit › Insert rows.

import type { MenuItem } from "../commands/menuItem";
import type { RowProvider } from "../menus/model";
import { editorActive, editorEditable } from "../tabs/enabling";
import {
  addNextOccurrence,
  expandSelection,
  openSelectTextRange,
  selectLines,
  selectToMatchingBracket,
  selectWord,
  shrinkSelection,
} from "./selectionCommands";
import {
  addCaretsToLineEnds,
  alignCommand,
  cutColumnsCommand,
  deleteColumnsCommand,
  fillColumnsCommand,
  insertColumnNumbers,
  insertTextAtIntervals,
  pasteAsColumn,
  sumSelection,
} from "./toolCommands";

const editorRow = (label: string, action: () => unknown, enabled: () => boolean = editorActive): RowProvider => (): MenuItem => ({ label, enabled, action });

export const selectionRows: Record<string, RowProvider> = {
  "Select word": editorRow("Select word", selectWord),
  "Select lines": editorRow("Select lines", selectLines),
  "Select text range…": editorRow("Select text range…", openSelectTextRange),
  "Add next occurrence": editorRow("Add next occurrence", addNextOccurrence),
  "Select to matching bracket": editorRow("Select to matching bracket", selectToMatchingBracket),
  "Expand selection": editorRow("Expand selection", expandSelection),
  "Shrink selection": editorRow("Shrink selection", shrinkSelection),
};

const writeRow = (label: string, action: () => unknown) => editorRow(label, action, editorEditable);

export const columnToolRows: Record<string, RowProvider> = {
  "Add carets to line ends": editorRow("Add carets to line ends", addCaretsToLineEnds),
  "Fill columns…": writeRow("Fill columns…", fillColumnsCommand),
  "Paste as column": writeRow("Paste as column", pasteAsColumn),
  "Insert column numbers…": writeRow("Insert column numbers…", insertColumnNumbers),
  "Cut columns…": writeRow("Cut columns…", cutColumnsCommand),
  "Delete columns…": writeRow("Delete columns…", deleteColumnsCommand),
  "Sum columns": () => ({ label: "Sum selection…", id: "Sum columns", enabled: editorActive, action: sumSelection }),
  "Align columns left": writeRow("Align columns left", alignCommand("left")),
  "Center columns": writeRow("Center columns", alignCommand("center")),
  "Align columns right": writeRow("Align columns right", alignCommand("right")),
};

export const insertRows: Record<string, RowProvider> = {
  "Insert text at intervals…": writeRow("Insert text at intervals…", insertTextAtIntervals),
};
