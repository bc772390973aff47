// The Column menu's tools, Edit › Selection and Edit › Insert rows.

import type { MenuItem } from "../commands/menuItem";
import type { RowProvider } from "../menus/model";
import { editorActive } from "../tabs/enabling";
import {
  addNextOccurrence,
  expandSelection,
  openSelectTextRange,
  selectLines,
  selectToMatchingBracket,
  selectWord,
  shrinkSelection,
} from "./selectionCommands";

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

export const columnToolRows: Record<string, RowProvider> = {};
export const insertRows: Record<string, RowProvider> = {};
