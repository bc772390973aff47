// Advanced › Delimited data: the four commands on the active document, each
// dropping its result when the document changed while it asked.

import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { promptDialog, showMessage } from "../frame/api";
import { goToPosition, newDocument } from "../tabs/lifecycle";
import { focusedView } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { middleChange, toolTransaction } from "../textTools/apply";
import { activeEditor, stillOnView } from "../textTools/runner";
import { askFixedWidth, type Direction } from "./fixedDialog";
import type { FixedLayout } from "./fixedWidth";
import { openGrid } from "./grid";
import { convertSeparator, readSeparator, separatorHint } from "./records";

const readOnlyText = "The document is read-only.";

/** Layouts left by a conversion to fixed width, held with their tab. */
const layouts = new WeakMap<Tab, FixedLayout>();

const isTsv = (tab: Tab | null): boolean => !!tab && tab.name.toLowerCase().endsWith(".tsv");

interface Opened {
  view: EditorView;
  tab: Tab;
  text: string;
  still: () => boolean;
}

/** The active editor and a snapshot of its text, with the test that both are as they were. */
function open(): Opened {
  const view = activeEditor();
  const tab = win.active;
  if (!tab) throw "Open a document first.";
  const doc = view.state.doc;
  return { view, tab, text: doc.toString(), still: stillOnView(view) };
}

function replaceWhole(view: EditorView, text: string, caretToStart: boolean): void {
  const old = view.state.doc.toString();
  if (old === text) return;
  const change = middleChange(old, text);
  view.dispatch(toolTransaction(caretToStart ? { changes: change, selection: EditorSelection.cursor(0) } : { changes: change }));
}

const askSeparators = (title: string, label: string, initial: string, accept: string) =>
  promptDialog({ title, label, initial, accept, hint: separatorHint });

export async function convertFieldSeparator(): Promise<void> {
  const o = open();
  const answer = await askSeparators(
    "Convert field separator",
    "Current and new separator (use → between them)",
    isTsv(o.tab) ? "tab → comma" : "comma → tab",
    "Convert",
  );
  if (answer === undefined || o.tab.readOnly) return;
  const sides = answer.split("→");
  if (sides.length !== 2) throw "Enter both separators with → between them.";
  const from = readSeparator(sides[0]!);
  const to = readSeparator(sides[1]!);
  if (from === to || !o.still()) return;
  replaceWhole(o.view, convertSeparator(o.text, from, to), false);
}

export async function previewDelimited(): Promise<void> {
  const o = open();
  const answer = await askSeparators("Preview delimited data", "Field separator", isTsv(o.tab) ? "tab" : "comma", "Preview");
  if (answer === undefined) return;
  const separator = readSeparator(answer);
  if (!o.still()) return;
  const result = await openGrid({ text: o.text, separator, writable: !o.tab.readOnly });
  if (!result || !o.still()) return;
  if (result.kind === "select") {
    goToPosition(result.from, undefined, result.to);
    return;
  }
  if (o.tab.readOnly) throw readOnlyText;
  if (result.kind === "edit") {
    o.view.dispatch(
      toolTransaction({
        changes: { from: result.from, to: result.to, insert: result.insert },
        selection: EditorSelection.single(result.from, result.from + result.insert.length),
      }),
    );
  } else {
    replaceWhole(o.view, result.text, true);
  }
  o.view.focus();
}

async function fixedWidth(direction: Direction): Promise<void> {
  const o = open();
  const answer = await askFixedWidth({
    direction,
    text: o.text,
    remembered: layouts.get(o.tab),
    currentRefused: () => (o.tab.readOnly ? readOnlyText : undefined),
  });
  if (!answer || !o.still()) return;
  const fixed = direction === "fixed";
  let target: Tab = o.tab;
  if (answer.destination === "new") {
    target = newDocument();
    target.eol = o.tab.eol;
    target.cleanEol = o.tab.eol;
    const view = focusedView();
    if (view) view.dispatch({ changes: { from: 0, insert: answer.text } });
  } else {
    if (o.tab.readOnly) throw readOnlyText;
    replaceWhole(o.view, answer.text, false);
  }
  if (answer.layout) layouts.set(target, answer.layout);
  else layouts.delete(target);
  const where = answer.destination === "new" ? "the new tab" : "the current tab";
  showMessage(fixed ? `Converted to fixed-width in ${where}.` : `Converted to delimited text in ${where}.`);
}

export const delimitedToFixed = (): Promise<void> => fixedWidth("fixed");
export const fixedToDelimited = (): Promise<void> => fixedWidth("delimited");
