// The paragraph, line-break and tabs-and-spaces tools join the Format menu
// (Reformat paragraph keeps its default key through the command registry).

import type { Contributions } from "../contributions";
import { menuRows, type RowProvider } from "../menus/model";
import { editorEditable } from "../tabs/enabling";
import { win } from "../tabs/window";
import { tabWraps } from "../view/options";
import * as commands from "./commands";
import { openParagraphDialog } from "./dialog";

const row = (label: string, action: () => unknown, enabled: () => boolean = editorEditable): RowProvider => () => ({ label, action, enabled });

const wrapping = (): boolean => editorEditable() && !!win.active && tabWraps(win.active);

const rows: Record<string, RowProvider> = {
  "Add indents…": row("Add indents…", commands.addIndentLevels),
  "Remove indents…": row("Remove indents…", commands.removeIndentLevels),
  "Convert tabs to spaces": row("Convert tabs to spaces", commands.convertTabsToSpaces),
  "Convert spaces to tabs throughout lines": row("Convert spaces to tabs throughout lines", commands.convertSpacesToTabs),
  "Convert leading spaces to tabs": row("Convert leading spaces to tabs", commands.convertLeadingSpaces),
  "Convert word wrap to line endings": row("Convert word wrap to line endings", commands.convertWordWrap, wrapping),
  "Wrap at column…": row("Wrap at column…", commands.wrapAtColumn),
  "Remove line breaks in selection": row("Remove line breaks in selection", commands.removeLineBreaks),
  "Reformat paragraph": row("Reformat paragraph", () => commands.reformat()),
  "Paragraph formatting…": row("Paragraph formatting…", openParagraphDialog, () => true),
  "Align paragraph left": row("Align paragraph left", () => commands.reformat("left")),
  "Center paragraph": row("Center paragraph", () => commands.reformat("center")),
  "Align paragraph right": row("Align paragraph right", () => commands.reformat("right")),
  "Justify paragraph": row("Justify paragraph", () => commands.reformat("fill")),
};

export function install(c: Contributions): void {
  c.add(menuRows, { menu: "Format", rows });
}
