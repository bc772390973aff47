// The Format menu's paragraph, line-break and tabs-and-spaces commands on the
// active editor: each change is one undo step, prompts are checked against
// edits made while they were open.

import { indentUnit } from "@codemirror/language";
import type { EditorState, TransactionSpec } from "@codemirror/state";
import { showMessage } from "../frame/api";
import { settings } from "../settings/store";
import { displayColumn } from "../column/columns";
import { hasSelection, lineBlockTransform, middleChange, selectionTransform, textTransform, toolTransaction, type RangeFunction } from "../textTools/apply";
import { firstEnabledMarkerColumn } from "../column/markers";
import { activeEditor, applyTo, askInTurn, stillOnView } from "../textTools/runner";
import { paragraphAround, readParagraphSettings, reformatText, settingsName, type Alignment, type ParagraphSettings } from "./reformat";
import { softWrapStarts } from "./softWraps";
import { addIndents, leadingSpacesToTabs, readLevels, removeIndents, spacesToTabs, tabsToSpaces } from "./whitespace";
import { readWrapColumn, wrapText } from "./wrap";

export const savedParagraphSettings = (): ParagraphSettings => readParagraphSettings(settings().json(settingsName));

export function saveParagraphSettings(value: ParagraphSettings): void {
  settings().setJson(settingsName, value);
}

/** The reformat: every selected range on its own, else the paragraph around the main caret. */
export function reformatSpec(state: EditorState, format: ParagraphSettings): TransactionSpec | null {
  const tabWidth = state.tabSize;
  if (hasSelection(state)) return selectionTransform(state, (text) => reformatText(text, format, tabWidth));
  const doc = state.doc;
  const around = paragraphAround((n) => doc.line(n).text, doc.lines, doc.lineAt(state.selection.main.head).number);
  if (!around) return null;
  const from = doc.line(around.first).from;
  const old = doc.sliceString(from, doc.line(around.last).to);
  const next = reformatText(old, format, tabWidth);
  if (next === old) return null;
  const change = middleChange(old, next);
  return toolTransaction({ changes: { from: from + change.from, to: from + change.to, insert: change.insert } });
}

/** Reformats with the saved settings, or with their margins and another alignment. */
export function reformat(alignment?: Alignment): void {
  const view = activeEditor();
  const saved = savedParagraphSettings();
  applyTo(view, reformatSpec(view.state, alignment ? { ...saved, alignment } : saved));
}

/**
 * The smallest enabled column marker of the active marker group, if any;
 * the column markers are not shown yet, so there is none.
 */
export async function wrapAtColumn(): Promise<void> {
  const view = activeEditor();
  const marker = firstEnabledMarkerColumn();
  const initial = marker !== undefined && marker >= 1 && marker <= 400 ? marker : 80;
  const answers = await askInTurn(view, [{ title: "Wrap at column", label: "Column", initial: String(initial), accept: "Wrap" }]);
  if (!answers) return;
  const column = readWrapColumn(answers[0]!);
  const tabWidth = view.state.tabSize;
  applyTo(view, textTransform(view.state, (text) => wrapText(text, column, tabWidth)));
}

export function removeLineBreaks(): void {
  const view = activeEditor();
  if (!hasSelection(view.state)) throw "Select the text first.";
  applyTo(view, selectionTransform(view.state, (text) => text.replace(/\n/g, " ")));
}

export const noWrapsText = "No word wraps to convert.";
export const wrapsChangedText = "The document changed while the word wraps were measured. Try again.";

/** Line breaks where the editor wraps the selected ranges (or the whole document), a space before each one replaced. */
export async function convertWordWrap(): Promise<void> {
  const view = activeEditor();
  const unchanged = stillOnView(view, true);
  const state = view.state;
  const doc = state.doc;
  const selected = state.selection.ranges.filter((r) => !r.empty);
  const ranges = selected.length > 0 ? selected.map((r) => ({ from: r.from, to: r.to })) : [{ from: 0, to: doc.length }];
  const numbers = new Set<number>();
  for (const range of ranges) {
    for (let n = doc.lineAt(range.from).number; n <= doc.lineAt(range.to).number; n++) numbers.add(n);
  }
  const starts = await softWrapStarts(view, [...numbers].sort((a, b) => a - b));
  if (!unchanged()) throw wrapsChangedText;
  const changes = starts
    .filter((pos) => ranges.some((r) => r.from < pos && pos < r.to))
    .map((pos) => (doc.sliceString(pos - 1, pos) === " " ? { from: pos - 1, to: pos, insert: "\n" } : { from: pos, insert: "\n" }));
  if (changes.length === 0) {
    showMessage(noWrapsText);
    return;
  }
  view.dispatch(toolTransaction({ changes }));
}

/** A conversion that needs the display column where each range starts. */
function columnsTransform(convert: (text: string, tabWidth: number, startColumn: number, from: number, state: EditorState) => string): void {
  const view = activeEditor();
  const state = view.state;
  const tabWidth = state.tabSize;
  const fn: RangeFunction = (text, from) => convert(text, tabWidth, displayColumnAt(state, from), from, state);
  applyTo(view, textTransform(state, fn));
}

function displayColumnAt(state: EditorState, pos: number): number {
  const line = state.doc.lineAt(pos);
  return displayColumn(line.text, pos - line.from, state.tabSize);
}

export const convertTabsToSpaces = () => columnsTransform((text, t, column) => tabsToSpaces(text, t, column));
export const convertSpacesToTabs = () => columnsTransform((text, t, column) => spacesToTabs(text, t, column));
export const convertLeadingSpaces = () =>
  columnsTransform((text, t, column, from, state) => {
    const line = state.doc.lineAt(from);
    const atLineStart = /^[ \t]*$/.test(line.text.slice(0, from - line.from));
    return leadingSpacesToTabs(text, t, column, atLineStart);
  });

async function askLevels(title: string, accept: string): Promise<number | undefined> {
  const view = activeEditor();
  const answers = await askInTurn(view, [{ title, label: "Indent levels (1–100)", initial: "1", accept }]);
  return answers ? readLevels(answers[0]!) : undefined;
}

const everyTouchedLine = { countEmpty: true, mergeAdjacent: false };

export async function addIndentLevels(): Promise<void> {
  const levels = await askLevels("Add indents", "Add");
  if (levels === undefined) return;
  const view = activeEditor();
  const unit = view.state.facet(indentUnit);
  applyTo(view, lineBlockTransform(view.state, (lines) => addIndents(lines, levels, unit), everyTouchedLine));
}

export async function removeIndentLevels(): Promise<void> {
  const levels = await askLevels("Remove indents", "Remove");
  if (levels === undefined) return;
  const view = activeEditor();
  const state = view.state;
  const unit = state.facet(indentUnit);
  const unitWidth = unit === "\t" ? state.tabSize : unit.length;
  applyTo(view, lineBlockTransform(state, (lines) => removeIndents(lines, levels * unitWidth, state.tabSize), everyTouchedLine));
}
