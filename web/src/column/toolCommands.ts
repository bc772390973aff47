// The Column menu's tools and "Insert text at intervals…" on the focused
// editor: their prompts and dialogs, the stale checks after each wait, and
// the clipboard writes of Cut columns and Copy total.

import type { EditorState, TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { confirmDialog, el, promptDialog, showMessage, type PromptOptions } from "../frame/api";
import { readClipboard, writeClipboard } from "../documents/clipboards";
import { toolTransaction } from "../editor/toolTransaction";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { grouped } from "../text/numbers";
import { stillOnView } from "../textTools/runner";
import { columnPaste } from "./edit";
import { numberInput, openForm, selectInput } from "./dialog";
import { columnAt } from "./columns";
import { rectangleOf, type Rectangle } from "./rectangle";
import { columnOverstrikeOn, repeatColumnPaste } from "./settings";
import {
  alignColumns,
  caretsAtLineEnds,
  columnNumbers,
  columnTarget,
  cutColumns,
  cutWidth,
  fillColumns,
  insertionLimit,
  intervalOffsets,
  scopeSentence,
  sumNumbers,
  selectedForSum,
  targetRows,
  writeRows,
  type Alignment,
} from "./tools";

function editor(): EditorView {
  const view = focusedView();
  if (!view) throw "Open a document first.";
  return view;
}

/** What a wait must leave alone: the view, its document, selection, tab width and rectangle. */
function snapshot(view: EditorView): () => boolean {
  const still = stillOnView(view, true);
  const { tabSize } = view.state;
  const rect = rectangleOf(view.state);
  return () => still() && view.state.tabSize === tabSize && JSON.stringify(rectangleOf(view.state) ?? null) === JSON.stringify(rect ?? null);
}

const apply = (view: EditorView, spec: TransactionSpec | null) => {
  if (spec) view.dispatch(spec);
};

const writable = (view: EditorView) => !view.state.readOnly && !win.active?.readOnly;

const lineEnding = () => win.active?.eol ?? "\n";

export function addCaretsToLineEnds(): void {
  const view = editor();
  const selection = caretsAtLineEnds(view.state);
  if (!selection) {
    showMessage("Select the lines first.");
    return;
  }
  view.dispatch({ selection, userEvent: "select", scrollIntoView: true });
}

async function ask(view: EditorView, options: PromptOptions): Promise<string | undefined> {
  const unchanged = snapshot(view);
  const answer = await promptDialog(options);
  if (answer === undefined || !unchanged() || !writable(view)) return undefined;
  return answer;
}

export async function fillColumnsCommand(): Promise<void> {
  const view = editor();
  const target = columnTarget(view.state);
  const text = await ask(view, { title: "Fill columns", label: "Text", initial: "", accept: "Insert", hint: scopeSentence(target) });
  if (text === undefined) return;
  apply(view, fillColumns(view.state, target, text, columnOverstrikeOn(view)));
}


export async function pasteAsColumn(): Promise<void> {
  const view = editor();
  const state = view.state;
  let rect: Rectangle | undefined = rectangleOf(state);
  if (!rect) {
    const ranges = state.selection.ranges;
    if (ranges.length !== 1 || !ranges[0]!.empty) throw "Select a rectangle or place one caret at the starting column.";
    const line = state.doc.lineAt(ranges[0]!.head).number;
    const column = columnAt(state, ranges[0]!.head);
    rect = { anchorLine: line, anchorColumn: column, line, column };
  }
  const unchanged = snapshot(view);
  const text = await readClipboard();
  if (!unchanged() || !writable(view)) return;
  apply(view, columnPaste(view.state, rect, text, { overstrike: columnOverstrikeOn(view), repeat: repeatColumnPaste() }));
}

async function cutOrDelete(cut: boolean): Promise<void> {
  const view = editor();
  const state = view.state;
  const selected = !!rectangleOf(state) || state.selection.ranges.some((r) => !r.empty);
  const target = columnTarget(state);
  const answer = await ask(view, {
    title: cut ? "Cut columns" : "Delete columns",
    label: "Number of columns",
    initial: selected ? "0" : "1",
    accept: cut ? "Cut" : "Delete",
    hint: "Use 0 for the selected widths. With one caret, a positive width applies through the last line.",
  });
  if (answer === undefined) return;
  const width = cutWidth(answer, selected);
  const result = cutColumns(view.state, target, width, columnOverstrikeOn(view));
  if (cut && result.rows.some((row) => row !== "")) {
    const unchanged = snapshot(view);
    await writeClipboard(result.rows.join("\n"), { eol: lineEnding() });
    if (!unchanged()) {
      showMessage("Columns copied. The editor changed before they could be cut.");
      return;
    }
  }
  apply(view, result.spec);
}

export const cutColumnsCommand = () => cutOrDelete(true);
export const deleteColumnsCommand = () => cutOrDelete(false);

export const alignCommand = (how: Alignment) => () => {
  const view = editor();
  if (!writable(view)) return;
  apply(view, alignColumns(view.state, how));
};

export function insertColumnNumbers(): Promise<void> {
  const view = editor();
  const target = columnTarget(view.state);
  const unchanged = snapshot(view);
  return openForm("Insert column numbers", "column-numbers-dialog", (parts) => {
    parts.form.append(el("p", { className: "dialog-hint", text: scopeSentence(target) }));
    const start = parts.field("First number", el("input", { attrs: { type: "text", maxlength: "100" } }));
    start.value = "1";
    const increment = parts.field("Increment", el("input", { attrs: { type: "text", maxlength: "100" } }));
    increment.value = "1";
    const format = parts.field("Number format", selectInput([["decimal", "Decimal"], ["hex", "Hexadecimal"]]));
    const width = parts.field("Minimum width (0 for automatic)", numberInput(0, 100));
    width.value = "0";
    const zeros = parts.field("Leading zeros", el("input", { attrs: { type: "checkbox" } }));
    parts.button("Cancel", () => parts.finish());
    parts.button(
      "Insert",
      () => {
        if (!unchanged() || !writable(view)) {
          parts.finish();
          return;
        }
        let rows: string[];
        try {
          rows = columnNumbers(targetRows(target), {
            start: start.value,
            increment: increment.value,
            format: format.value as "decimal" | "hex",
            width: width.value,
            zeros: zeros.checked,
          });
          apply(view, writeRows(view.state, target, rows, columnOverstrikeOn(view)));
        } catch (error) {
          parts.status.textContent = String(error);
          return;
        }
        parts.finish();
        view.focus();
      },
      true,
    );
    return start;
  });
}

export function sumSelection(): Promise<void> {
  const view = editor();
  const texts = selectedForSum(view.state);
  if (texts.spans.length === 0) throw "Select the numbers to sum.";
  return openForm("Sum selection", "sum-dialog", (parts) => {
    const grouping = parts.field("Ignore character in number", el("input", { attrs: { type: "text", maxlength: "2" } }));
    grouping.value = ",";
    const total = parts.field("Total", el("input", { attrs: { type: "text", readonly: "" } }));
    const holder: { copy?: HTMLButtonElement } = {};
    const compute = () => {
      const result = sumNumbers(texts, grouping.value);
      total.value = "total" in result ? result.total : "";
      parts.status.textContent = "error" in result ? result.error : "none" in result ? "No numbers found in the selection." : "";
      if (holder.copy) holder.copy.disabled = total.value === "";
    };
    grouping.addEventListener("input", compute);
    holder.copy = parts.button("Copy total", () => {
      const value = total.value;
      void writeClipboard(value).then(
        () => {
          if (total.value === value) parts.status.textContent = "Total copied.";
        },
        (error: unknown) => {
          if (total.value === value) parts.status.textContent = String(error);
        },
      );
    });
    parts.button("Close", () => parts.finish(), true);
    compute();
    return grouping;
  });
}

export function insertTextAtIntervals(): Promise<void> {
  const view = editor();
  const unchanged = snapshot(view);
  const state = view.state;
  const caret = state.selection.main.head;
  return openForm("Insert text at intervals", "intervals-dialog", (parts) => {
    const text = parts.field("Text to insert", el("input", { attrs: { type: "text" } }));
    text.value = "^p";
    parts.form.append(el("p", { className: "dialog-hint", text: "Use ^p for a newline." }));
    const interval = parts.field("Record length in characters", numberInput(1));
    interval.value = "80";
    const start = parts.field("Start at", selectInput([["start", "Beginning of document"], ["caret", `Caret (offset ${grouped(caret)})`]]));
    const stop = parts.field(
      "Stop at",
      selectInput([["end", "End of document"], ["offset", "Text offset"], ["count", "Record count"], ["marker", "First occurrence of text"]]),
    );
    const offset = parts.field(`Editor offset (0–${grouped(state.doc.length)})`, numberInput(0, state.doc.length));
    offset.value = String(state.doc.length);
    const offsetHint = el("p", { className: "dialog-hint", text: "Offsets count UTF-16 code units and one unit per line break." });
    parts.form.append(offsetHint);
    const count = parts.field("Number of records", numberInput(1));
    count.value = "1";
    const marker = parts.field("Stop text", el("input", { attrs: { type: "text" } }));
    const show = () => {
      offset.parentElement!.hidden = offsetHint.hidden = stop.value !== "offset";
      count.parentElement!.hidden = stop.value !== "count";
      marker.parentElement!.hidden = stop.value !== "marker";
    };
    stop.addEventListener("change", show);
    show();
    parts.button("Cancel", () => parts.finish());
    parts.button(
      "Insert",
      () => {
        void (async () => {
          const fail = (sentence: string) => (parts.status.textContent = sentence);
          const insert = text.value.split("^p").join("\n");
          const length = /^\d+$/.test(interval.value.trim()) ? Number(interval.value) : NaN;
          if (insert === "" || !(length >= 1 && Number.isSafeInteger(length))) return fail("Enter text to insert and a positive record length.");
          const now = view.state;
          const from = start.value === "caret" ? caret : 0;
          let limit = now.doc.length;
          let records = Infinity;
          if (stop.value === "offset") {
            const at = /^\d+$/.test(offset.value.trim()) ? Number(offset.value) : NaN;
            if (!(at >= from && at <= now.doc.length)) return fail("Enter an offset between the start position and the end of the document.");
            limit = at;
          } else if (stop.value === "count") {
            const n = /^\d+$/.test(count.value.trim()) ? Number(count.value) : NaN;
            if (!(n >= 1)) return fail("Enter a positive record count.");
            records = n;
          } else if (stop.value === "marker") {
            if (marker.value === "") return fail("Enter the text that ends the insertion.");
            const found = now.doc.toString().indexOf(marker.value, from);
            if (found >= 0) limit = found;
            else if (!(await confirmDialog("The stop text was not found. Continue to the end of the document?"))) return parts.finish();
          }
          if (!unchanged() || !writable(view)) return parts.finish();
          let offsets: number[];
          try {
            offsets = intervalOffsets(view.state.doc.toString(), { text: insert, interval: length, start: from, limit, count: records });
          } catch {
            return fail(insertionLimit);
          }
          parts.finish();
          if (offsets.length === 0) {
            showMessage("No complete records in the specified range.");
            return;
          }
          apply(view, recordInsertion(view.state, offsets, insert));
          showMessage(`Inserted text after ${grouped(offsets.length)} records.`);
          view.focus();
        })();
      },
      true,
    );
    return text;
  });
}

function recordInsertion(state: EditorState, offsets: number[], insert: string): TransactionSpec {
  const changes = state.changes(offsets.map((at) => ({ from: at, insert })));
  return toolTransaction({ changes, selection: state.selection.map(changes) });
}
