// The "Delimited data" dialog: a paged grid over one snapshot of the text.
// Pages are read from remembered start offsets, 100 records and 40 columns
// at a time, into one table built once whose cells only change their text.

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

export function openGrid(options: GridOptions): Promise<GridResult | undefined> {
  const pages = new GridPages(options.text, options.separator);
  let column = 0;
  return new Promise((resolve) => {
    const dialog = el("dialog", { className: "shared-dialog delimited-grid-dialog", attrs: { "aria-labelledby": "delimited-grid-title" } });
    const button = (text: string) => el("button", { text, attrs: { type: "button" } });
    const previousRows = button("Previous rows");
    const nextRows = button("Next rows");
    const previousColumns = button("Previous columns");
    const nextColumns = button("Next columns");
    const status = el("p", { className: "dialog-hint delimited-status", attrs: { role: "status" } });

    // The table: a header row and 100 record rows of a number and 40 cells, built once.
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
    table.append(body);
    const scroller = el("div", { className: "delimited-grid-scroll" }, table);

    const action = el("select", { id: "delimited-cell-action" });
    action.append(el("option", { text: "Select cell in editor", attrs: { value: "select" } }));
    action.append(el("option", { text: "Edit cell value", attrs: { value: "edit" } }));
    const sortColumn = el("input", { id: "delimited-sort-column", attrs: { type: "text", value: "1", inputmode: "numeric" } });
    const check = (id: string, label: string, on: boolean) => {
      const box = el("input", { id, attrs: { type: "checkbox" } });
      box.checked = on;
      return { box, row: el("div", { className: "dialog-row" }, box, el("label", { text: label, attrs: { for: id } })) };
    };
    const header = check("delimited-sort-header", "Keep first row as header", true);
    const natural = check("delimited-sort-natural", "Natural number order", false);
    const descending = check("delimited-sort-descending", "Descending", false);
    const applySort = button("Apply sort");
    const sortSection = el(
      "details",
      { className: "delimited-sort" },
      el("summary", { text: "Sort records" }),
      el("div", { className: "dialog-row" }, el("label", { text: "Column", attrs: { for: sortColumn.id } }), sortColumn),
      header.row,
      natural.row,
      descending.row,
      applySort,
    );
    const main = el("div", { className: "delimited-main" }, el("div", { className: "dialog-buttons delimited-nav" }, previousRows, nextRows, previousColumns, nextColumns), status, scroller);
    if (options.writable) {
      main.append(el("div", { className: "dialog-row" }, el("label", { text: "Cell action", attrs: { for: action.id } }), action), sortSection);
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

    const render = () => {
      const failed = pages.error !== undefined;
      const widest = pages.widest;
      if (column >= widest && column > 0) column = Math.max(0, Math.floor((widest - 1) / pageColumns) * pageColumns);
      const last = Math.min(column + pageColumns, widest);
      for (let j = 0; j < pageColumns; j++) {
        const shown = !failed && column + j < last;
        headCells[j]!.textContent = shown ? String(column + j + 1) : "";
        headCells[j]!.hidden = !shown;
      }
      for (let i = 0; i < pageRows; i++) {
        const record = pages.records[i];
        rowElements[i]!.hidden = !record;
        if (!record) continue;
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
      }
      previousRows.disabled = pages.page === 0;
      nextRows.disabled = failed || pages.next === undefined;
      previousColumns.disabled = failed || column === 0;
      nextColumns.disabled = failed || column + pageColumns >= widest;
      action.disabled = failed;
      applySort.disabled = failed;
      sortColumn.disabled = failed;
      if (failed) status.textContent = `Error: ${pages.error}`;
      else {
        const lastRow = pages.firstRow + pages.records.length - 1;
        status.textContent = `Rows ${pages.firstRow}–${lastRow} · Columns ${column + 1}–${last}`;
      }
    };

    const finish = (result: GridResult | undefined) => {
      closeModal(dialog);
      resolve(result);
    };
    previousRows.addEventListener("click", () => {
      pages.back();
      render();
    });
    nextRows.addEventListener("click", () => {
      pages.forward();
      render();
    });
    previousColumns.addEventListener("click", () => {
      column = Math.max(0, column - pageColumns);
      render();
    });
    nextColumns.addEventListener("click", () => {
      column += pageColumns;
      render();
    });
    close.addEventListener("click", () => finish(undefined));

    let editing: Field | undefined;
    const endEdit = () => {
      editing = undefined;
      editForm.hidden = true;
      main.inert = false;
      closeRow.inert = false;
    };
    body.addEventListener("click", (event) => {
      const cell = (event.target as HTMLElement).closest<HTMLButtonElement>(".delimited-cell");
      if (!cell) return;
      const field = pages.records[Number(cell.dataset.row)]?.fields[column + Number(cell.dataset.column)];
      if (!field) return;
      if (!options.writable || action.value === "select") return finish({ kind: "select", from: field.from, to: field.to });
      editing = field;
      cellValue.value = field.value;
      editForm.hidden = false;
      main.inert = true;
      closeRow.inert = true;
      cellValue.focus();
    });
    cancelEdit.addEventListener("click", () => {
      endEdit();
      close.focus();
    });
    applyEdit.addEventListener("click", () => {
      if (!editing) return;
      const field = editing;
      const value = cellValue.value;
      const insert = value === field.value ? options.text.slice(field.from, field.to) : writeField(value, options.separator);
      finish({ kind: "edit", from: field.from, to: field.to, insert });
    });
    applySort.addEventListener("click", () => {
      try {
        const text = sortRecords(options.text, options.separator, {
          column: readColumnNumber(sortColumn.value),
          header: header.box.checked,
          natural: natural.box.checked,
          descending: descending.box.checked,
        });
        finish({ kind: "replace", text });
      } catch (error) {
        status.textContent = `Error: ${error instanceof Error ? error.message : String(error)}`;
      }
    });

    render();
    openModal(dialog, () => {
      if (editing) {
        endEdit();
        return;
      }
      finish(undefined);
    });
    close.focus();
  });
}
