// Advanced › JSON: Inspect, Format, Minify, Sort keys and the JSON Pointers.

import { EditorSelection, type Text } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { systemClipboard, writeClipboard } from "../documents/clipboards";
import { promptDialog, showMessage } from "../frame/api";
import { goToPosition } from "../tabs/lifecycle";
import { focusedView } from "../tabs/render";
import { capture } from "../tabs/stillCurrent";
import { win } from "../tabs/window";
import { toolTransaction } from "../editor/toolTransaction";
import { openInspector } from "./inspector";
import { layoutChanges, mapThrough, spanReplacement } from "./layout";
import { pointerAt, resolvePointer } from "./pointer";
import { JsonReadError, printSorted, readJson } from "./reader";
import { errorText, lineColumn, readJsonDocument, type ParsedJson } from "./syntax";

function caretTo(view: EditorView, pos: number): void {
  view.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: "center" }) });
}

// The last document read, so that the tools used one after the other on an
// unchanged document read it once.
let lastRead: { doc: Text; parsed: ParsedJson } | undefined;

function parsedOf(doc: Text): ParsedJson {
  if (lastRead?.doc !== doc) lastRead = { doc, parsed: readJsonDocument(doc.toString()) };
  return lastRead.parsed;
}

/** The whole document parsed; an error fails with its position (the caret moves there when asked). */
function parsedDocument(view: EditorView, moveCaret: boolean): ParsedJson {
  const parsed = parsedOf(view.state.doc);
  const text = parsed.text;
  if (parsed.error !== null) {
    if (moveCaret) caretTo(view, parsed.error);
    throw errorText(text, parsed.error);
  }
  return parsed;
}

/** The focused editor (the rows are disabled without one). */
function activeEditor(): EditorView {
  const view = focusedView();
  if (!view) throw "Open a document first.";
  return view;
}

const spanThreshold = 2000;

const indentUnit = (view: EditorView) => " ".repeat(view.state.tabSize);

export function formatJson(minify: boolean): void {
  const view = activeEditor();
  const parsed = parsedDocument(view, true);
  const changes = layoutChanges(parsed, minify ? null : indentUnit(view));
  if (changes.length === 0) return;
  const doc = view.state.doc;
  if (changes.length <= spanThreshold || doc.length / doc.lines < 1000) {
    view.dispatch(toolTransaction({ changes }));
    return;
  }
  // Every change to a very long line copies that line: many runs on long
  // lines go in as one change, the selection mapped as the runs would map it.
  const selection = view.state.selection;
  const ranges = selection.ranges.map((r) => EditorSelection.range(mapThrough(changes, r.anchor), mapThrough(changes, r.head)));
  view.dispatch(toolTransaction({ changes: spanReplacement(parsed.text, changes), selection: EditorSelection.create(ranges, selection.mainIndex) }));
}

export function sortKeys(): void {
  const view = activeEditor();
  const text = view.state.doc.toString();
  let value;
  try {
    value = readJson(text);
  } catch (error) {
    if (!(error instanceof JsonReadError)) throw error;
    caretTo(view, error.offset);
    const { line, column } = lineColumn(text, error.offset);
    throw `Invalid JSON at line ${line}, column ${column}: ${error.message}`;
  }
  // The byte-order mark and a final line break stay as they were.
  const bom = text.charCodeAt(0) === 0xfeff ? "\ufeff" : "";
  const finalBreak = /\n[ \t\r\n]*$/.test(text) ? "\n" : "";
  const sorted = bom + printSorted(value, indentUnit(view)) + finalBreak;
  if (sorted === text) {
    showMessage("The keys are already sorted.");
    return;
  }
  view.dispatch(toolTransaction({ changes: { from: 0, to: text.length, insert: sorted }, selection: EditorSelection.cursor(0) }));
}

export async function copyPointer(): Promise<void> {
  const view = activeEditor();
  const pointer = pointerAt(parsedDocument(view, false), view.state.selection.main.head);
  await writeClipboard(pointer, { to: systemClipboard });
  showMessage(pointer === "" ? "Copied the empty JSON Pointer for the root." : `Copied ${pointer}`);
}

/**
 * Runs a dialog step on the focused editor; its answer counts only while the
 * tab is still the active one, in the same editor, with the same document.
 */
async function whileUnchanged<T>(step: (view: EditorView) => Promise<T | undefined>): Promise<{ view: EditorView; answer: T } | undefined> {
  const view = activeEditor();
  const tab = win.active;
  if (!tab) return undefined;
  const still = capture(tab, { active: true });
  const doc = view.state.doc;
  const answer = await step(view);
  if (answer === undefined || !still.unchanged() || focusedView() !== view || view.state.doc !== doc) return undefined;
  return { view, answer };
}

export async function goToPointer(): Promise<void> {
  const asked = await whileUnchanged(() =>
    promptDialog({ title: "Go to JSON Pointer", label: "Pointer (empty selects the root)", accept: "Select" }),
  );
  if (!asked) return;
  const { from, to } = resolvePointer(parsedDocument(asked.view, false), asked.answer);
  goToPosition(from, undefined, to, from);
}

export async function inspectJson(): Promise<void> {
  const asked = await whileUnchanged((view) => openInspector(parsedOf(view.state.doc)));
  if (!asked) return;
  const { view, answer: outcome } = asked;
  if (outcome.kind === "select") {
    goToPosition(outcome.from, undefined, outcome.to, outcome.from);
    return;
  }
  if (win.active?.readOnly || view.state.readOnly) throw "The document is read-only.";
  const { from, to, insert } = outcome;
  const chosen = outcome.select ?? { from, to: from };
  view.dispatch(toolTransaction({ changes: { from, to, insert }, selection: EditorSelection.single(chosen.from, chosen.to) }));
  view.focus();
}
