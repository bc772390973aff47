// The "Delimited data" dialog: a paged grid over one snapshot of the text.
// Pages are read from remembered start offsets, 100 records and 40 columns
// at a time, into one table built once whose cells only change their text.
// A new page first fills the rows in view and shows the others over the
// next frames, so a page turn lays out a screenful of cells, not the page.

import { closeModal, el, openModal } from "../frame/api";
import { readColumnNumber, sortRecords } from "./sortRecords";
import { readRecords, writeField, type DelimitedRecord, type Field } from "./records";
import "./delimited.css";

export const pageRows = 100;
export const pageColumns = 40;
const longestShown = 140;

/** What the dialog asks of the editor once it closes. */
export type GridResult =
  | { kind: "select"; from: number; to: number }
  | { kind: "edit"; from: number; to: number; insert: string }
  | { kind: "replace"; text: string };

/** The pages of a snapshot: record reading from remembered starts, independent of the page's table. */
export class GridPages {
  private readonly starts: number[] = [0];
  page = 0;
  records: DelimitedRecord[] = [];
  next: number | undefined;
  error: string | undefined;

  constructor(
    readonly text: string,
    readonly separator: string,
  ) {
    this.read();
  }

  private read(): void {
    this.records = [];
    this.next = undefined;
    this.error = undefined;
    try {
      for (const record of readRecords(this.text, this.separator, this.starts[this.page]!)) {
        if (this.records.length === pageRows) {
          this.next = record.from;
          break;
        }
        this.records.push(record);
      }
    } catch (error) {
      this.records = [];
      this.error = error instanceof Error ? error.message : String(error);
    }
  }

  get firstRow(): number {
    return this.page * pageRows + 1;
  }

  get widest(): number {
    return this.records.reduce((m, r) => Math.max(m, r.fields.length), 0);
  }

  forward(): void {
    if (this.next === undefined) return;
    if (this.starts.length === this.page + 1) this.starts.push(this.next);
    this.page++;
    this.read();
  }

  back(): void {
    if (this.page === 0) return;
    this.page--;
    this.read();
  }
}

export const shownValue = (value: string): string =>
  value === "" ? "(empty)" : value.length > longestShown ? `${value.slice(0, longestShown)}…` : value;

export interface GridOptions {
  text: string;
  separator: string;
  writable: boolean;
}

/** The table: a header row and 100 record rows of a number and 40 cells, built once. */
interface GridTable {
  scroller: HTMLElement;
  body: HTMLTableSectionElement;
  headCells: HTMLElement[];
  rowElements: HTMLTableRowElement[];
  rowNumbers: HTMLElement[];
  cells: HTMLButtonElement[][];
  /** Rows that hold the place of the record rows not shown yet, above and below them. */
  spacers: [HTMLTableCellElement, HTMLTableCellElement];
}

interface Check {
  box: HTMLInputElement;
  row: HTMLElement;
}

interface Controls {
  dialog: HTMLDialogElement;
  previousRows: HTMLButtonElement;
  nextRows: HTMLButtonElement;
  previousColumns: HTMLButtonElement;
  nextColumns: HTMLButtonElement;
  status: HTMLElement;
  table: GridTable;
  main: HTMLElement;
  action: HTMLSelectElement;
  sortColumn: HTMLInputElement;
  header: Check;
  natural: Check;
  descending: Check;
  applySort: HTMLButtonElement;
  editForm: HTMLElement;
  cellValue: HTMLTextAreaElement;
  applyEdit: HTMLButtonElement;
  cancelEdit: HTMLButtonElement;
  close: HTMLButtonElement;
  closeRow: HTMLElement;
}

/** The record rows of the page filled so far, and the frame that fills more. */
interface Filled {
  from: number;
  to: number;
  last: number;
  frame: number;
}

/** One open grid: the snapshot's pages, the first column shown and the cell being edited. */
interface Grid {
  options: GridOptions;
  pages: GridPages;
  column: number;
  editing: Field | undefined;
  ui: Controls;
  resolve: (result: GridResult | undefined) => void;
  /** The height of a record row and the scroller's view, taken at the first page turn (0 before). */
  rowHeight: number;
  view: { top: number; height: number };
  filled: Filled;
}

const button = (text: string) => el("button", { text, attrs: { type: "button" } });

function check(id: string, label: string, on: boolean): Check {
  const box = el("input", { id, attrs: { type: "checkbox" } });
  box.checked = on;
  return { box, row: el("div", { className: "dialog-row" }, box, el("label", { text: label, attrs: { for: id } })) };
}

function buildTable(): GridTable {
  const table = el("table", { className: "delimited-grid" });
  const headRow = el("tr", {}, el("th", { text: "Row", attrs: { scope: "col" } }));
  const headCells: HTMLElement[] = [];
  for (let j = 0; j < pageColumns; j++) {
    const th = el("th", { attrs: { scope: "col" } });
    headCells.push(th);
    headRow.append(th);
  }
  table.append(el("thead", {}, headRow));
  const body = el("tbody");
  const rowElements: HTMLTableRowElement[] = [];
  const rowNumbers: HTMLElement[] = [];
  const cells: HTMLButtonElement[][] = [];
  for (let i = 0; i < pageRows; i++) {
    const number = el("th", { attrs: { scope: "row" } });
    const tr = el("tr", {}, number);
    const line: HTMLButtonElement[] = [];
    for (let j = 0; j < pageColumns; j++) {
      const cell = el("button", { className: "delimited-cell", attrs: { type: "button", "data-row": String(i), "data-column": String(j) } });
      line.push(cell);
      tr.append(el("td", {}, cell));
    }
    rowElements.push(tr);
    rowNumbers.push(number);
    cells.push(line);
    body.append(tr);
  }
  const spacer = () => {
    const cell = el("td");
    body.append(el("tr", { className: "delimited-spacer", hidden: true, attrs: { "aria-hidden": "true" } }, cell));
    return cell;
  };
  const spacers: [HTMLTableCellElement, HTMLTableCellElement] = [spacer(), spacer()];
  body.prepend(spacers[0].parentElement!);
  table.append(body);
  return { scroller: el("div", { className: "delimited-grid-scroll" }, table), body, headCells, rowElements, rowNumbers, cells, spacers };
}

type SortControls = Pick<Controls, "action" | "sortColumn" | "header" | "natural" | "descending" | "applySort"> & { section: HTMLElement };

/** The cell action choice and the "Sort records" section of a writable document. */
function sortControls(): SortControls {
  const action = el("select", { id: "delimited-cell-action" });
  action.append(el("option", { text: "Select cell in editor", attrs: { value: "select" } }));
  action.append(el("option", { text: "Edit cell value", attrs: { value: "edit" } }));
  const sortColumn = el("input", { id: "delimited-sort-column", attrs: { type: "text", value: "1", inputmode: "numeric" } });
  const header = check("delimited-sort-header", "Keep first row as header", true);
  const natural = check("delimited-sort-natural", "Natural number order", false);
  const descending = check("delimited-sort-descending", "Descending", false);
  const applySort = button("Apply sort");
  const section = el(
    "details",
    { className: "delimited-sort" },
    el("summary", { text: "Sort records" }),
    el("div", { className: "dialog-row" }, el("label", { text: "Column", attrs: { for: sortColumn.id } }), sortColumn),
    header.row,
    natural.row,
    descending.row,
    applySort,
  );
  return { action, sortColumn, header, natural, descending, applySort, section };
}

function buildControls(writable: boolean): Controls {
  const dialog = el("dialog", { className: "shared-dialog delimited-grid-dialog", attrs: { "aria-labelledby": "delimited-grid-title" } });
  const previousRows = button("Previous rows");
  const nextRows = button("Next rows");
  const previousColumns = button("Previous columns");
  const nextColumns = button("Next columns");
  const status = el("p", { className: "dialog-hint delimited-status", attrs: { role: "status" } });
  const table = buildTable();
  const { section, ...sort } = sortControls();
  const main = el("div", { className: "delimited-main" }, el("div", { className: "dialog-buttons delimited-nav" }, previousRows, nextRows, previousColumns, nextColumns), status, table.scroller);
  if (writable) {
    main.append(el("div", { className: "dialog-row" }, el("label", { text: "Cell action", attrs: { for: sort.action.id } }), sort.action), section);
  }
  const cellValue = el("textarea", { id: "delimited-cell-value", attrs: { rows: "4", spellcheck: "false" } });
  const applyEdit = button("Apply cell edit");
  applyEdit.classList.add("primary");
  const cancelEdit = button("Cancel edit");
  const editForm = el(
    "div",
    { className: "delimited-edit", hidden: true },
    el("label", { text: "Cell value", attrs: { for: cellValue.id } }),
    cellValue,
    el("div", { className: "dialog-buttons" }, cancelEdit, applyEdit),
  );
  const close = button("Close");
  close.autofocus = true;
  const closeRow = el("div", { className: "dialog-buttons" }, close);
  dialog.append(el("h2", { id: "delimited-grid-title", text: "Delimited data" }), main, editForm, closeRow);
  return { dialog, previousRows, nextRows, previousColumns, nextColumns, status, table, main, ...sort, editForm, cellValue, applyEdit, cancelEdit, close, closeRow };
}

// Rendering

/** The header numbers of the shown columns up to `last`. */
function renderHead(g: Grid, failed: boolean, last: number): void {
  const { headCells } = g.ui.table;
  for (let j = 0; j < pageColumns; j++) {
    const shown = !failed && g.column + j < last;
    headCells[j]!.textContent = shown ? String(g.column + j + 1) : "";
    headCells[j]!.hidden = !shown;
  }
}

/** Record row `i`: its number and its cells' texts for the columns up to `last`. */
function renderRow(g: Grid, i: number, last: number): void {
  const { pages, column } = g;
  const { rowElements, rowNumbers, cells } = g.ui.table;
  const record = pages.records[i]!;
  rowNumbers[i]!.textContent = String(pages.firstRow + i);
  for (let j = 0; j < pageColumns; j++) {
    const field = record.fields[column + j];
    const cell = cells[i]![j]!;
    const td = cell.parentElement!;
    const shown = column + j < last;
    if (td.hidden === shown) td.hidden = !shown;
    if (!shown) continue;
    const text = field ? shownValue(field.value) : "";
    if (cell.hidden === !!field) cell.hidden = !field;
    if (cell.textContent !== text) cell.textContent = text;
  }
  rowElements[i]!.hidden = false;
}

/** Rows filled at once beyond those in view, and rows added on each side per frame after that. */
const rowsAround = 3;
const rowsPerFrame = 25;

/** The rows of the page in view, from the scroll position its events gave, so nothing here lays the page out. */
function rowsInView(g: Grid, count: number): [number, number] {
  const { scroller, rowElements } = g.ui.table;
  if (g.rowHeight === 0) {
    g.rowHeight = rowElements.find((r) => !r.hidden)?.offsetHeight ?? 0;
    g.view = { top: scroller.scrollTop, height: scroller.clientHeight };
    scroller.addEventListener("scroll", () => (g.view.top = scroller.scrollTop), { passive: true });
  }
  const { top, height } = g.view;
  if (g.rowHeight === 0 || height === 0) return [0, count];
  const from = Math.max(0, Math.floor(top / g.rowHeight) - rowsAround);
  const to = Math.min(count, Math.ceil((top + height) / g.rowHeight) + rowsAround);
  return from < to ? [from, to] : [0, Math.min(count, rowsPerFrame)];
}

/** The spacers stand for the unfilled rows above and below, so the scroll position holds. */
function placeSpacers(g: Grid, count: number, last: number): void {
  const { from, to } = g.filled;
  const heights = [from * g.rowHeight, (count - to) * g.rowHeight];
  g.ui.table.spacers.forEach((cell, k) => {
    cell.parentElement!.hidden = heights[k] === 0;
    cell.style.height = `${heights[k]}px`;
    cell.colSpan = Math.max(1, last - g.column) + 1;
  });
}

/** Fills the rows of the page in view now and the rest over the next frames. */
function renderCells(g: Grid, failed: boolean, last: number): void {
  const count = failed ? 0 : g.pages.records.length;
  const [from, to] = count > rowsPerFrame ? rowsInView(g, count) : [0, count];
  cancelAnimationFrame(g.filled.frame);
  renderHead(g, failed, last);
  const { rowElements } = g.ui.table;
  for (let i = 0; i < pageRows; i++) {
    if (i >= from && i < to) renderRow(g, i, last);
    else if (!rowElements[i]!.hidden) rowElements[i]!.hidden = true;
  }
  g.filled = { from, to, last, frame: 0 };
  placeSpacers(g, count, last);
  if (from > 0 || to < count) g.filled.frame = requestAnimationFrame(() => fillMore(g, count));
}

function fillMore(g: Grid, count: number): void {
  const f = g.filled;
  const from = Math.max(0, f.from - rowsPerFrame);
  const to = Math.min(count, f.to + rowsPerFrame);
  for (let i = from; i < f.from; i++) renderRow(g, i, f.last);
  for (let i = f.to; i < to; i++) renderRow(g, i, f.last);
  g.filled = { ...f, from, to, frame: 0 };
  placeSpacers(g, count, f.last);
  if (from > 0 || to < count) g.filled.frame = requestAnimationFrame(() => fillMore(g, count));
}

function render(g: Grid): void {
  const { pages, ui } = g;
  const failed = pages.error !== undefined;
  const widest = pages.widest;
  if (g.column >= widest && g.column > 0) g.column = Math.max(0, Math.floor((widest - 1) / pageColumns) * pageColumns);
  const last = Math.min(g.column + pageColumns, widest);
  renderCells(g, failed, last);
  ui.previousRows.disabled = pages.page === 0;
  ui.nextRows.disabled = failed || pages.next === undefined;
  ui.previousColumns.disabled = failed || g.column === 0;
  ui.nextColumns.disabled = failed || g.column + pageColumns >= widest;
  ui.action.disabled = failed;
  ui.applySort.disabled = failed;
  ui.sortColumn.disabled = failed;
  if (failed) ui.status.textContent = `Error: ${pages.error}`;
  else {
    const lastRow = pages.firstRow + pages.records.length - 1;
    ui.status.textContent = `Rows ${pages.firstRow}–${lastRow} · Columns ${g.column + 1}–${last}`;
  }
}

// Commands

function finish(g: Grid, result: GridResult | undefined): void {
  cancelAnimationFrame(g.filled.frame);
  closeModal(g.ui.dialog);
  g.resolve(result);
}

/** A cell pressed: selected in the editor, or (with "Edit cell value") opened in the edit form. */
function pressCell(g: Grid, cell: HTMLButtonElement): void {
  const { ui, options } = g;
  const field = g.pages.records[Number(cell.dataset.row)]?.fields[g.column + Number(cell.dataset.column)];
  if (!field) return;
  if (!options.writable || ui.action.value === "select") return finish(g, { kind: "select", from: field.from, to: field.to });
  g.editing = field;
  ui.cellValue.value = field.value;
  ui.editForm.hidden = false;
  ui.main.inert = true;
  ui.closeRow.inert = true;
  ui.cellValue.focus();
}

function endEdit(g: Grid): void {
  g.editing = undefined;
  g.ui.editForm.hidden = true;
  g.ui.main.inert = false;
  g.ui.closeRow.inert = false;
}

/** The edited value as a field of the separator; an unchanged value keeps its text as written. */
function applyCellEdit(g: Grid): void {
  if (!g.editing) return;
  const field = g.editing;
  const value = g.ui.cellValue.value;
  const insert = value === field.value ? g.options.text.slice(field.from, field.to) : writeField(value, g.options.separator);
  finish(g, { kind: "edit", from: field.from, to: field.to, insert });
}

function applySortChoice(g: Grid): void {
  const { ui, options } = g;
  try {
    const text = sortRecords(options.text, options.separator, {
      column: readColumnNumber(ui.sortColumn.value),
      header: ui.header.box.checked,
      natural: ui.natural.box.checked,
      descending: ui.descending.box.checked,
    });
    finish(g, { kind: "replace", text });
  } catch (error) {
    ui.status.textContent = `Error: ${error instanceof Error ? error.message : String(error)}`;
  }
}

// Event wiring

function wire(g: Grid): void {
  const { ui, pages } = g;
  const then = (step: () => void) => () => {
    step();
    render(g);
  };
  ui.previousRows.addEventListener("click", then(() => pages.back()));
  ui.nextRows.addEventListener("click", then(() => pages.forward()));
  ui.previousColumns.addEventListener("click", then(() => (g.column = Math.max(0, g.column - pageColumns))));
  ui.nextColumns.addEventListener("click", then(() => (g.column += pageColumns)));
  ui.close.addEventListener("click", () => finish(g, undefined));
  ui.table.body.addEventListener("click", (event) => {
    const cell = (event.target as HTMLElement).closest<HTMLButtonElement>(".delimited-cell");
    if (cell) pressCell(g, cell);
  });
  ui.cancelEdit.addEventListener("click", () => {
    endEdit(g);
    ui.close.focus();
  });
  ui.applyEdit.addEventListener("click", () => applyCellEdit(g));
  ui.applySort.addEventListener("click", () => applySortChoice(g));
}

export function openGrid(options: GridOptions): Promise<GridResult | undefined> {
  const pages = new GridPages(options.text, options.separator);
  return new Promise((resolve) => {
    const g: Grid = {
      options,
      pages,
      column: 0,
      editing: undefined,
      ui: buildControls(options.writable),
      resolve,
      rowHeight: 0,
      view: { top: 0, height: 0 },
      filled: { from: 0, to: 0, last: 0, frame: 0 },
    };
    wire(g);
    render(g);
    openModal(g.ui.dialog, () => {
      if (g.editing) {
        endEdit(g);
        return;
      }
      finish(g, undefined);
    });
    g.ui.close.focus();
  });
}
