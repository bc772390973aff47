// Format › Format code on the active editor: each command works on the main
// selection, or the whole document when it is empty, and replaces that range
// in one undo step.

import { indentUnit } from "@codemirror/language";
import { EditorSelection, type SelectionRange } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { failureText, showMessage } from "../frame/api";
import { JsonReadError, readJson } from "../json/reader";
import { tabLanguage } from "../languages/choice";
import { win } from "../tabs/window";
import { linesTouched } from "../text/units";
import { middleChange, toolTransaction } from "../textTools/apply";
import { activeEditor, stillOnView } from "../textTools/runner";
import { printJson } from "./jsonPrint";
import { beautifyKind, beautifyKindNames, dataKind, sqlDialect, type SqlDialect } from "./kind";
import { alignTable } from "./markdownTable";
import { formatSql } from "./sql";
import { printXml, tokenizeXml, XmlReadError } from "./xmlTokens";

export const staleFormatText = "The document changed while formatting. Try again.";

interface Target {
  view: EditorView;
  from: number;
  to: number;
  text: string;
  whole: boolean;
}

function target(view: EditorView): Target {
  const main = view.state.selection.main;
  const whole = main.empty;
  const from = whole ? 0 : main.from;
  const to = whole ? view.state.doc.length : main.to;
  return { view, from, to, text: view.state.sliceDoc(from, to), whole };
}

/** The editor's indentation unit: tabs when it holds one, else its width in spaces. */
function unitOf(view: EditorView): { text: string; tabs: boolean; width: number } {
  const text = view.state.facet(indentUnit);
  const tabs = text.includes("\t");
  return { text, tabs, width: tabs ? view.state.tabSize : text.length };
}

const languageName = () => {
  const tab = win.active;
  return tab ? tabLanguage(tab)?.name : undefined;
};

/** Replaces the range with the new text, changing only its differing middle. */
function replaceRange(t: Target, next: string, selection: SelectionRange): void {
  const change = middleChange(t.text, next);
  t.view.dispatch(toolTransaction({ changes: { from: t.from + change.from, to: t.from + change.to, insert: change.insert }, selection }));
}

type DataAction = "format" | "minify" | "validate";

const kindName = { json: "JSON", xml: "XML" } as const;

/** Moves the caret to the reading error and fails with its document line and column. */
function readingError(t: Target, kind: keyof typeof kindName, offset: number, message: string): never {
  const position = t.from + offset;
  const line = t.view.state.doc.lineAt(position);
  t.view.dispatch({ selection: EditorSelection.cursor(position), scrollIntoView: true });
  throw `Invalid ${kindName[kind]} at line ${line.number}, column ${position - line.from + 1}: ${message}`;
}

function runDataAction(action: DataAction): void {
  const t = target(activeEditor());
  const kind = dataKind(languageName(), t.text);
  if (!kind) throw "This doesn’t look like JSON or XML.";
  const unit = action === "format" ? unitOf(t.view).text : null;
  let result: string;
  try {
    if (kind === "json") {
      const value = readJson(t.text);
      if (action === "validate") return void showMessage("The JSON is valid.");
      result = printJson(value, unit);
    } else {
      const tokens = tokenizeXml(t.text);
      if (action === "validate") return void showMessage("The XML is valid.");
      result = printXml(t.text, tokens, unit);
    }
  } catch (error) {
    if (error instanceof JsonReadError || error instanceof XmlReadError) readingError(t, kind, error.offset, error.message);
    throw error;
  }
  if (t.text.charCodeAt(0) === 0xfeff) result = "\ufeff" + result;
  if (action === "format" && /\n$/.test(t.text)) result += "\n";
  if (result === t.text) {
    showMessage(`The ${kindName[kind]} is already ${action === "format" ? "formatted" : "minified"}.`);
    return;
  }
  const selection = t.whole ? EditorSelection.cursor(0) : EditorSelection.range(t.from, t.from + result.length);
  replaceRange(t, result, selection);
}

export const formatData = async () => runDataAction("format");
export const minifyData = async () => runDataAction("minify");
export const validateData = async () => runDataAction("validate");

/** Loads a formatter module once; a failed load is tried again next time. */
function loader<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | undefined;
  return () => {
    loading ??= load().catch((error: unknown) => {
      loading = undefined;
      throw failureText(error);
    });
    return loading;
  };
}

const loadBeautify = loader(async () => (await import("js-beautify")).default);
const loadSqlFormatter = loader(async () => (await import("sql-formatter")).format);

/** Applies an asynchronously formatted text when the editor and its document are unchanged. */
function applyFormatted(t: StillTarget, result: string, kind: string): void {
  stillSame(t);
  if (result === t.text) {
    showMessage(`The ${kind} is already formatted.`);
    return;
  }
  const caret = t.view.state.selection.main.head;
  const selection = t.whole ? EditorSelection.cursor(Math.min(caret, result.length)) : EditorSelection.range(t.from, t.from + result.length);
  replaceRange(t, result, selection);
  showMessage(`Formatted as ${kind}.`);
}

export async function formatWithBeautify(): Promise<void> {
  const view = activeEditor();
  const tab = win.active;
  const kind = beautifyKind(tab ? tabLanguage(tab)?.name : undefined, tab?.name ?? "");
  if (!kind) throw "This formats HTML, CSS, and JavaScript. For an untitled tab, choose Format › Highlight as… first.";
  const t = stillTarget(view);
  const unit = unitOf(view);
  const options: Record<string, unknown> = {
    indent_size: unit.tabs ? 1 : unit.width,
    indent_char: unit.tabs ? "\t" : " ",
    indent_with_tabs: unit.tabs,
    eol: "\n",
    end_with_newline: /\n$/.test(t.text),
    preserve_newlines: true,
    max_preserve_newlines: 2,
  };
  if (kind === "html") Object.assign(options, { indent_inner_html: false, wrap_line_length: 0 });
  const beautify = await loadBeautify();
  applyFormatted(t, beautify[kind](t.text, options), beautifyKindNames[kind]);
}

interface StillTarget extends Target {
  unchanged: () => boolean;
}

function stillTarget(view: EditorView): StillTarget {
  return { ...target(view), unchanged: stillOnView(view) };
}

function stillSame(t: StillTarget): void {
  if (!t.unchanged()) throw staleFormatText;
}

export async function formatSqlCommand(): Promise<void> {
  const view = activeEditor();
  const t = stillTarget(view);
  if (t.text.trim() === "") throw "There’s no SQL to format.";
  const dialect = sqlDialect(win.active?.name ?? "", t.text);
  const unit = unitOf(view);
  const format = await loadSqlFormatter();
  stillSame(t);
  const result = formatSql(t.text, dialect, (text: string, language: SqlDialect) =>
    format(text, { language, tabWidth: unit.width, useTabs: unit.tabs, keywordCase: "preserve", linesBetweenQueries: 1 }),
  );
  applyFormatted(t, result, "SQL");
}

export async function formatMarkdownTable(): Promise<void> {
  const view = activeEditor();
  const state = view.state;
  const main = state.selection.main;
  let first: number;
  let last: number;
  if (main.empty) {
    const line = state.doc.lineAt(main.head);
    if (!line.text.includes("|")) throw "Put the caret in a Markdown table, or select it.";
    first = last = line.number;
    while (first > 1 && state.doc.line(first - 1).text.includes("|")) first--;
    while (last < state.doc.lines && state.doc.line(last + 1).text.includes("|")) last++;
  } else ({ first, last } = linesTouched(state, main));
  const from = state.doc.line(first).from;
  const to = state.doc.line(last).to;
  const text = state.sliceDoc(from, to);
  const result = alignTable(text.split("\n")).join("\n");
  if (result === text) {
    showMessage("The table is already lined up.");
    return;
  }
  const offset = Math.min(main.head - from, result.length);
  replaceRange({ view, from, to, text, whole: true }, result, EditorSelection.cursor(from + Math.max(0, offset)));
}
