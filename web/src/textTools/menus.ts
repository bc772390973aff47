// The text tools' menu rows: Edit › Lines, Change case, Sort lines, Clean up
// lines and Transform text, Search › Extract to a new tab and Navigate ›
// Open link at caret, and Advanced › Text toolbox.

import {
  copyLineDown, deleteLine, deleteLineBoundaryBackward, deleteLineBoundaryForward, indentLess, indentMore, indentSelection, moveLineDown,
  moveLineUp, splitLine, toggleBlockComment, toggleComment, transposeChars,
} from "@codemirror/commands";
import type { TransactionSpec, EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import type { MenuEntry, MenuItem } from "../commands/menuItem";
import { openUrl } from "../backend/shell";
import type { RowProvider } from "../menus/model";
import { editorActive, editorEditable } from "../tabs/enabling";
import { lineBlockTransform, selectionTransform, separateBlocks, type LinesFunction, type TextFunction, hasSelection } from "./apply";
import { capitalize, identifierCase, invertCase, sentenceCase, type IdentifierStyle } from "./caseRules";
import { catalogue, catalogueGroups } from "./catalogue/index";
import type { Entry } from "./catalogue/entry";
import * as tools from "./editTools";
import { activeEditor, applyTo, askInTurn, reportInput, reportIntoNewTab, runEntry, staleTypingText } from "./runner";

type Rows = Record<string, RowProvider>;

const row = (label: string, action: () => unknown, enabled: () => boolean = editorEditable): RowProvider => () => ({ label, action, enabled });

const onView = (build: (state: EditorState) => TransactionSpec | null) => () => {
  const view = activeEditor();
  applyTo(view, build(view.state));
};

const selectionRow = (label: string, fn: TextFunction | boolean) => row(label, onView((s) => selectionTransform(s, fn)));
const linesRow = (label: string, fn: LinesFunction) => row(label, onView((s) => lineBlockTransform(s, fn)));
/** A lines row whose function only reorders or drops the lines it is given. */
const keptLinesRow = (label: string, fn: LinesFunction) => row(label, onView((s) => lineBlockTransform(s, fn, { ...separateBlocks, keepsLines: true })));
const standard = (label: string, command: (view: EditorView) => boolean) =>
  row(label, () => {
    const view = activeEditor();
    command(view);
    view.focus();
  });

const identifier = (style: IdentifierStyle) => (text: string) => identifierCase(text, style);

async function joinWithSeparator(): Promise<void> {
  const view = activeEditor();
  const answers = await askInTurn(view, [
    { title: "Join lines with separator", label: "Separator", initial: ", ", accept: "Join", hint: "Use \\t for a tab." },
  ]);
  if (!answers) return;
  const separator = tools.withTabs(answers[0]!);
  applyTo(view, lineBlockTransform(view.state, (lines) => [lines.join(separator)]));
}

async function splitAtSeparator(): Promise<void> {
  const view = activeEditor();
  if (!hasSelection(view.state)) throw "Select the text to split.";
  const answers = await askInTurn(view, [
    {
      title: "Split selection at separator", label: "Separator", initial: ",", accept: "Split",
      hint: "Each piece goes on its own line, trimmed of spaces. Use \\t for a tab.",
    },
  ]);
  if (!answers) return;
  const separator = tools.withTabs(answers[0]!);
  applyTo(view, selectionTransform(view.state, (text) => tools.splitAtSeparator(text, separator)));
}

async function numberLines(): Promise<void> {
  const view = activeEditor();
  const answers = await askInTurn(view, [
    { title: "Number lines", label: "Format (# is the number)", initial: "#. ", accept: "Next" },
    { title: "Number lines", label: "Start at", initial: "1", accept: "Number" },
  ]);
  if (!answers) return;
  const [format, start] = answers as [string, string];
  tools.checkNumberFormat(format);
  tools.checkStart(start);
  applyTo(view, lineBlockTransform(view.state, (lines) => tools.numberLines(lines, format, start)));
}

async function surroundSelection(): Promise<void> {
  const view = activeEditor();
  const answers = await askInTurn(view, [
    {
      title: "Surround selection with", label: "Text before (its partner goes after)", initial: "(", accept: "Surround",
      hint: "A bracket or quote gets its partner, and an HTML tag such as <b> gets its closing tag.",
    },
  ]);
  if (!answers) return;
  view.dispatch(tools.surround(view.state, answers[0]!));
}

async function addToLineEnds(): Promise<void> {
  const view = activeEditor();
  const answers = await askInTurn(
    view,
    [
      {
        title: "Add text to line starts and ends", label: "Text to add at the start of each line", initial: "", accept: "Next",
        hint: "Blank lines are left alone. Leave this empty to add only to the ends.",
      },
      { title: "Add text to line starts and ends", label: "Text to add at the end of each line", initial: "", accept: "Add" },
    ],
    staleTypingText,
  );
  if (!answers) return;
  const [prefix, suffix] = answers as [string, string];
  if (prefix === "" && suffix === "") return;
  applyTo(view, lineBlockTransform(view.state, (lines) => tools.addToLineEnds(lines, prefix, suffix)));
}

const report = (label: string, build: (text: string) => string, empty: string) =>
  row(label, () => reportIntoNewTab(build(reportInput(activeEditor().state)), empty), editorActive);

async function openLinkAtCaret(): Promise<void> {
  const link = tools.linkAt(activeEditor().state);
  if (!link) throw "Put the caret on a web or mail link.";
  await openUrl(link);
}

export const editRows: Rows = {
  "Join lines": row("Join lines", onView(tools.joinLines)),
  "Insert blank line below": row("Insert blank line below", onView(tools.insertBlankLineBelow)),
  "Duplicate lines": standard("Duplicate lines", copyLineDown),
  "Split line at caret": standard("Split line at caret", splitLine),
  "Move lines up": standard("Move lines up", moveLineUp),
  "Move lines down": standard("Move lines down", moveLineDown),
  "Delete line": standard("Delete line", deleteLine),
  "Delete to start of line": standard("Delete to start of line", deleteLineBoundaryBackward),
  "Delete to end of line": standard("Delete to end of line", deleteLineBoundaryForward),
  Indent: standard("Indent", indentMore),
  Outdent: standard("Outdent", indentLess),
  "Reindent selection": standard("Reindent selection", indentSelection),
  "Toggle comment": standard("Comment or uncomment lines", toggleComment),
  "Toggle block comment": standard("Comment or uncomment as a block", toggleBlockComment),
  "Transpose characters": standard("Transpose characters", transposeChars),

  "Capitalize selection": selectionRow("Capitalize selection", capitalize),
  "Invert case": selectionRow("Invert case", invertCase),
  "Sentence case": selectionRow("Sentence case", sentenceCase),
  "Uppercase selection": selectionRow("Uppercase selection", true),
  "Lowercase selection": selectionRow("Lowercase selection", false),
  camelCase: selectionRow("camelCase", identifier("camel")),
  PascalCase: selectionRow("PascalCase", identifier("pascal")),
  snake_case: selectionRow("snake_case", identifier("snake")),
  "kebab-case": selectionRow("kebab-case", identifier("kebab")),
  CONSTANT_CASE: selectionRow("CONSTANT_CASE", identifier("constant")),

  "Sort lines ascending": keptLinesRow("Sort lines ascending", tools.sortAscending),
  "Sort lines descending": keptLinesRow("Sort lines descending", tools.sortDescending),
  "Sort lines by length": keptLinesRow("Sort lines by length", tools.sortByLength),
  "Sort lines by length, longest first": keptLinesRow("Sort lines by length, longest first", tools.sortByLengthLongestFirst),
  "Reverse line order": keptLinesRow("Reverse line order", tools.reverseLines),
  "Shuffle lines": keptLinesRow("Shuffle lines", (lines) => tools.shuffle(lines)),

  "Trim trailing whitespace": linesRow("Trim trailing whitespace", tools.trimTrailing),
  "Trim leading whitespace": linesRow("Trim leading whitespace", tools.trimLeading),
  "Collapse blank lines": keptLinesRow("Collapse blank lines", tools.collapseBlankLines),
  "Remove adjacent duplicate lines": keptLinesRow("Remove adjacent duplicate lines", tools.removeAdjacentDuplicates),
  "Remove duplicate lines": keptLinesRow("Remove duplicate lines", (lines) => tools.removeDuplicates(lines)),
  "Remove empty lines": keptLinesRow("Remove empty lines", tools.removeEmptyLines),
  "Remove blank lines": keptLinesRow("Remove blank lines", tools.removeBlankLines),

  "Join lines with separator…": row("Join lines with separator…", joinWithSeparator),
  "Split selection at separator…": row("Split selection at separator…", splitAtSeparator),
  "Number lines…": row("Number lines…", numberLines),
  "Surround selection with…": row("Surround selection with…", surroundSelection),
  "Add text to line starts and ends…": row("Add text to line starts and ends…", addToLineEnds),
  "Reverse characters": selectionRow("Reverse characters", tools.reverseCharacters),
};

export const searchRows: Rows = {
  "Extract email addresses to a new tab": report("Extract email addresses to a new tab", tools.extractEmails, "No email addresses found."),
  "Extract links to a new tab": report("Extract links to a new tab", tools.extractLinks, "No links found."),
  "Count duplicate lines to a new tab": report("Count duplicate lines to a new tab", tools.countDuplicateLines, "Nothing to count."),
  "Word frequency to a new tab": report("Word frequency to a new tab", tools.wordFrequency, "No words found."),
  "Open link at caret": row("Open link at caret", openLinkAtCaret, editorActive),
};

function entryItem(entry: Entry): MenuItem {
  return { label: entry.label, action: () => runEntry(entry), enabled: entry.kind === "report" ? editorActive : editorEditable };
}

/** One submenu per catalogue group, in catalogue order. */
export function toolboxEntries(entries: readonly Entry[] = catalogue): MenuEntry[] {
  return catalogueGroups(entries).map((group) => ({
    label: group,
    children: () => entries.filter((e) => e.group === group).map(entryItem),
  }));
}

export const advancedRows: Rows = { "*text toolbox": () => toolboxEntries() };
