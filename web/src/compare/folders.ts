// The "Compare folders" dialog: the backend's comparison page by page, a copy
// plan from its rows, and the copies applied after a confirmation.

import { cancelWorkspaceSearch, compareFolders, copyFolderFiles, type ComparisonRow, type CopyItem, type FolderComparison } from "../backend/workspace";
import { openFile } from "../backend/documents";
import { baseName, parentFolder, samePath } from "../documents/paths";
import { chosenPaths, openDialog } from "../documents/services";
import { closeModal, confirmDialog, el, openModal } from "../frame/api";
import { openPath, tabQueries } from "../tabs/operations";
import { reportBytes } from "./bytes";
import { openComparison, sizeLimit } from "./dialog";
import { withLineFeeds } from "./diff";

export const pageSize = 80;

type ComparisonStatus = ComparisonRow["status"];

const statusLabels: Record<ComparisonStatus, string> = {
  same: "Same",
  different: "Different",
  leftOnly: "Left only",
  rightOnly: "Right only",
  typeMismatch: "Different types",
  unavailable: "Unavailable",
};

type StatusFilter = "changes" | "all" | "planned" | ComparisonStatus;

interface Result {
  comparison: FolderComparison;
  left: string;
  right: string;
}

let openDialogElement: HTMLDialogElement | undefined;

function sizeText(side: ComparisonRow["left"]): string {
  if (!side) return "—";
  if (side.kind === "directory") return "Folder";
  if (side.kind === "other") return "Link or special file";
  return `${side.size ?? 0} B`;
}

const copyable = (row: ComparisonRow) =>
  (row.status === "different" || row.status === "leftOnly" || row.status === "rightOnly") &&
  [row.left, row.right].every((side) => side === null || side.kind === "file");

/** The dialog's controls, built once when it opens. */
interface Controls {
  dialog: HTMLDialogElement;
  form: HTMLFormElement;
  leftInput: HTMLInputElement;
  rightInput: HTMLInputElement;
  method: HTMLSelectElement;
  recursive: HTMLInputElement;
  include: HTMLInputElement;
  exclude: HTMLInputElement;
  excludeDirectories: HTMLInputElement;
  pathFilter: HTMLInputElement;
  statusFilter: HTMLSelectElement;
  review: HTMLButtonElement;
  cancel: HTMLButtonElement;
  close: HTMLButtonElement;
  status: HTMLElement;
  report: HTMLElement;
  tbody: HTMLTableSectionElement;
  previousPage: HTMLButtonElement;
  range: HTMLElement;
  nextPage: HTMLButtonElement;
  pager: HTMLElement;
}

/** One open dialog: its controls, the shown result, the running request and the copy plan. */
interface Session {
  ui: Controls;
  result: Result | undefined;
  requestId: string | undefined;
  copying: boolean;
  /** A "Compare files" of one row is opening its two files. */
  pairBusy: boolean;
  page: number;
  /** For each planned row, whether it copies left to right. */
  plan: Map<string, boolean>;
}

const button = (text: string, type: "button" | "submit" = "button") => el("button", { text, attrs: { type } });

const field = (label: string, input: HTMLInputElement, ...after: HTMLElement[]) => el("label", {}, el("span", { text: label }), input, ...after);

/** "Browse…" for a folder box: a folder dialog starting at the folder typed there. */
function browseButton(input: HTMLInputElement): HTMLButtonElement {
  const b = button("Browse…");
  b.addEventListener("click", () => {
    const from = input.value.trim();
    void openDialog({ directory: true, ...(from ? { defaultPath: from } : {}) }).then((answer) => {
      const [path] = chosenPaths(answer);
      if (path !== undefined) input.value = path;
    });
  });
  return b;
}

type FormControls = Pick<Controls, "form" | "leftInput" | "rightInput" | "method" | "recursive" | "include" | "exclude" | "excludeDirectories">;

/** The comparison form: the two folders, the method, subfolders and the file filters. */
function buildForm(start: string): FormControls {
  const leftInput = el("input", { attrs: { type: "text", required: "", "aria-label": "Left folder" } });
  const rightInput = el("input", { attrs: { type: "text", required: "", "aria-label": "Right folder" } });
  leftInput.value = start;
  const method = el("select", { attrs: { "aria-label": "Method" } });
  method.append(el("option", { text: "File contents", attrs: { value: "contents" } }), el("option", { text: "Size and modified date", attrs: { value: "metadata" } }));
  const recursive = el("input", { attrs: { type: "checkbox" } });
  recursive.checked = true;
  const include = el("input", { attrs: { type: "text", placeholder: "*.txt;*.md", "aria-label": "Include files" } });
  const exclude = el("input", { attrs: { type: "text", placeholder: "*.bak;*.tmp", "aria-label": "Exclude files" } });
  const excludeDirectories = el("input", { attrs: { type: "text", placeholder: ".git;node_modules", "aria-label": "Exclude subfolders" } });
  const filters = el("details", {}, el("summary", { text: "File filters" }), field("Include files", include), field("Exclude files", exclude), field("Exclude subfolders", excludeDirectories));
  const form = el(
    "form",
    { className: "folder-compare-form" },
    field("Left folder", leftInput, browseButton(leftInput)),
    field("Right folder", rightInput, browseButton(rightInput)),
    el("label", {}, el("span", { text: "Method" }), method),
    el("label", {}, recursive, el("span", { text: "Include subfolders" })),
    filters,
    button("Compare", "submit"),
  );
  return { form, leftInput, rightInput, method, recursive, include, exclude, excludeDirectories };
}

function statusFilterSelect(): HTMLSelectElement {
  const select = el("select", { attrs: { "aria-label": "Filter by comparison status" } });
  const filterOptions: Array<[StatusFilter, string]> = [
    ["changes", "Show differences"],
    ["all", "Show all"],
    ["planned", "Show planned copies"],
    ...(Object.entries(statusLabels) as Array<[ComparisonStatus, string]>),
  ];
  for (const [value, label] of filterOptions) select.append(el("option", { text: label, attrs: { value } }));
  return select;
}

function resultsTable(): { table: HTMLTableElement; tbody: HTMLTableSectionElement } {
  const table = el("table", { attrs: { "aria-label": "Folder comparison results" } });
  const tbody = el("tbody");
  const head = el("tr");
  for (const name of ["Relative path", "Status", "Left", "Right", "File pair", "Copy"]) head.append(el("th", { text: name }));
  table.append(el("thead", {}, head), tbody);
  return { table, tbody };
}

function buildControls(start: string): Controls {
  const dialog = el("dialog", { className: "folder-compare", attrs: { "aria-label": "Compare folders" } });
  const formControls = buildForm(start);
  const pathFilter = el("input", { attrs: { type: "search", placeholder: "Filter paths", "aria-label": "Filter relative paths" } });
  const statusFilter = statusFilterSelect();
  const review = button("Review copies");
  const cancel = button("Cancel comparison");
  cancel.hidden = true;
  const close = button("Close");
  const status = el("div", { className: "folder-compare-status", attrs: { role: "status" } });
  const report = el("pre", { className: "folder-compare-report", hidden: true });
  const { table, tbody } = resultsTable();
  const previousPage = button("Previous page");
  const range = el("span", { className: "folder-compare-range" });
  const nextPage = button("Next page");
  const pager = el("div", { className: "folder-compare-pager", hidden: true }, previousPage, range, nextPage);
  dialog.append(
    el("h2", { text: "Compare folders" }),
    formControls.form,
    el("div", { className: "folder-compare-tools" }, pathFilter, statusFilter, review, cancel, close),
    status,
    report,
    table,
    pager,
  );
  return { dialog, ...formControls, pathFilter, statusFilter, review, cancel, close, status, report, tbody, previousPage, range, nextPage, pager };
}

// Rendering

function setFormEnabled(s: Session, on: boolean): void {
  for (const control of s.ui.form.querySelectorAll<HTMLInputElement | HTMLSelectElement | HTMLButtonElement>("input, select, button")) {
    control.disabled = !on;
  }
}

function refreshButtons(s: Session): void {
  s.ui.review.disabled = s.plan.size === 0 || s.copying;
  s.ui.close.disabled = s.copying;
}

function visibleRows(s: Session): ComparisonRow[] {
  if (!s.result) return [];
  const text = s.ui.pathFilter.value.trim().toLowerCase();
  const by = s.ui.statusFilter.value as StatusFilter;
  return s.result.comparison.rows.filter((row) => {
    if (text && !row.relative.toLowerCase().includes(text)) return false;
    if (by === "all") return true;
    if (by === "changes") return row.status !== "same";
    if (by === "planned") return s.plan.has(row.relative);
    return row.status === by;
  });
}

function render(s: Session): void {
  const { ui, result } = s;
  ui.tbody.replaceChildren();
  if (!result) {
    ui.pager.hidden = true;
    return;
  }
  const rows = visibleRows(s);
  const all = result.comparison.rows;
  const d = all.filter((r) => r.status !== "same" && r.status !== "unavailable").length;
  const u = all.filter((r) => r.status === "unavailable").length;
  ui.status.textContent = `${d} differences · ${u} unavailable · ${rows.length} shown${result.comparison.truncated ? " · Entry limit reached. Results are partial." : ""}`;
  const pages = Math.max(1, Math.ceil(rows.length / pageSize));
  s.page = Math.min(s.page, pages - 1);
  const first = s.page * pageSize;
  const shown = rows.slice(first, first + pageSize);
  for (const row of shown) ui.tbody.append(rowElement(s, row));
  ui.pager.hidden = rows.length <= pageSize;
  ui.range.textContent = `${first + 1}–${first + shown.length} of ${rows.length}`;
  ui.previousPage.disabled = s.page === 0;
  ui.nextPage.disabled = s.page >= pages - 1;
  refreshButtons(s);
}

function rowElement(s: Session, row: ComparisonRow): HTMLTableRowElement {
  const tr = el("tr");
  tr.append(el("td", { text: row.relative, attrs: { title: row.relative } }));
  const statusCell = el("td", { text: statusLabels[row.status] });
  if (row.issue) statusCell.append(el("div", { className: "folder-compare-issue", text: row.issue }));
  tr.append(statusCell, sideCell(s, row, "left", row.left), sideCell(s, row, "right", row.right), pairCell(s, row), copyCell(s, row));
  return tr;
}

/** A side's size, with "Open left" or "Open right" for a file. */
function sideCell(s: Session, row: ComparisonRow, name: "left" | "right", side: ComparisonRow["left"]): HTMLTableCellElement {
  const cell = el("td");
  if (side?.kind === "file") {
    const open = el("button", { text: `Open ${name}`, attrs: { type: "button", "aria-label": `Open ${name} file ${row.relative}`, title: side.path } });
    open.addEventListener("click", () => {
      finish(s);
      void openPath(side.path);
    });
    cell.append(open, " ");
  }
  cell.append(sizeText(side));
  return cell;
}

function pairCell(s: Session, row: ComparisonRow): HTMLTableCellElement {
  const cell = el("td");
  if (row.left?.kind === "file" && row.right?.kind === "file") {
    const pair = el("button", { text: "Compare files", attrs: { type: "button", "aria-label": `Compare files for ${row.relative}` } });
    pair.addEventListener("click", () => void compareFilePair(s, row, pair));
    cell.append(pair);
  }
  return cell;
}

/** The copy direction of a copyable row, kept in the plan. */
function copyCell(s: Session, row: ComparisonRow): HTMLTableCellElement {
  const cell = el("td");
  if (!copyable(row)) return cell;
  const direction = el("select", { attrs: { "aria-label": `Copy direction for ${row.relative}` } });
  direction.append(el("option", { text: "Skip", attrs: { value: "" } }));
  if (row.left?.stamp) direction.append(el("option", { text: "Left → Right", attrs: { value: "right" } }));
  if (row.right?.stamp) direction.append(el("option", { text: "Right → Left", attrs: { value: "left" } }));
  const planned = s.plan.get(row.relative);
  direction.value = planned === undefined ? "" : planned ? "right" : "left";
  direction.addEventListener("change", () => {
    if (direction.value === "") s.plan.delete(row.relative);
    else s.plan.set(row.relative, direction.value === "right");
    if (s.ui.statusFilter.value === "planned") s.page = 0;
    render(s);
  });
  cell.append(direction);
  return cell;
}

// Commands

/** The two files of a row: the text comparison when both are differing texts, else the byte comparison. */
async function compareFilePair(s: Session, row: ComparisonRow, pressed: HTMLButtonElement): Promise<void> {
  if (s.pairBusy || s.copying || !row.left || !row.right) return;
  s.pairBusy = true;
  pressed.disabled = true;
  const shownResult = s.result;
  try {
    const [left, right] = await Promise.all([openFile(row.left.path), openFile(row.right.path)]);
    const texts = typeof left.text === "string" && typeof right.text === "string" && left.text.length <= sizeLimit && right.text.length <= sizeLimit;
    if (texts && withLineFeeds(left.text!) !== withLineFeeds(right.text!)) {
      openComparison({
        base: left.text!,
        compared: right.text!,
        title: `${row.relative} · Left → Right`,
        current: () => openDialogElement === s.ui.dialog && s.result === shownResult,
      });
    } else {
      await reportBytes(row.left.path, row.right.path, `Left · ${baseName(row.left.path)}`, `Right · ${baseName(row.right.path)}`);
    }
  } catch (error) {
    s.ui.status.textContent = String(error);
  } finally {
    s.pairBusy = false;
    pressed.disabled = false;
  }
}

function cancelComparison(s: Session): void {
  const id = s.requestId;
  if (id === undefined) return;
  s.requestId = undefined;
  cancelWorkspaceSearch(id).catch((error) => {
    s.ui.status.textContent = String(error);
  });
  setFormEnabled(s, true);
  s.ui.cancel.hidden = true;
  s.ui.status.textContent = "Comparison canceled.";
}

function finish(s: Session): void {
  if (s.copying) return;
  cancelComparison(s);
  openDialogElement = undefined;
  closeModal(s.ui.dialog);
}

/** The form's submit: a new comparison under a new request id; a late or stale answer is dropped. */
function startComparison(s: Session): void {
  const { ui } = s;
  const left = ui.leftInput.value.trim();
  const right = ui.rightInput.value.trim();
  if (!left || !right || s.requestId !== undefined || s.copying) return;
  const id = `folders-${crypto.randomUUID()}`;
  s.requestId = id;
  setFormEnabled(s, false);
  ui.cancel.hidden = false;
  s.result = undefined;
  s.plan.clear();
  ui.report.textContent = "";
  ui.report.hidden = true;
  s.page = 0;
  render(s);
  ui.status.textContent = "Comparing folders…";
  const current = () => s.requestId === id && openDialogElement === ui.dialog;
  compareFolders(left, right, folderOptions(ui), id).then(
    (comparison) => {
      if (!current()) return;
      s.result = { comparison, left, right };
      render(s);
    },
    (error) => {
      if (current()) ui.status.textContent = String(error);
    },
  ).finally(() => {
    if (s.requestId !== id) return;
    s.requestId = undefined;
    setFormEnabled(s, true);
    ui.cancel.hidden = true;
  });
}

function folderOptions(ui: Controls) {
  return {
    recursive: ui.recursive.checked,
    include: ui.include.value,
    exclude: ui.exclude.value,
    excludeDirectories: ui.excludeDirectories.value,
    method: ui.method.value === "metadata" ? ("metadata" as const) : ("contents" as const),
  };
}

/** The copy items of the plan, or the sentence that stops them (an open destination with unsaved edits). */
function planItems(s: Session): CopyItem[] | string {
  if (!s.result) return [];
  const items: CopyItem[] = [];
  for (const row of s.result.comparison.rows) {
    const rightward = s.plan.get(row.relative);
    if (rightward === undefined) continue;
    const source = rightward ? row.left : row.right;
    const destination = rightward ? row.right : row.left;
    if (!source?.stamp) continue;
    if (destination) {
      const open = tabQueries.tabs().find((t) => t.path !== null && samePath(t.path, destination.path));
      if (open && (tabQueries.isModified(open) || open.saving)) return `Save or close the open destination first: ${row.relative}`;
    }
    items.push({ relative: row.relative, rightward, sourceStamp: source.stamp, destinationStamp: destination?.stamp ?? null });
  }
  return items;
}

/** The confirmation's question: the count, the two roots and the first 12 copies. */
function copyQuestion(shown: Result, items: CopyItem[]): string {
  const lines = items.slice(0, 12).map((item) => {
    const row = shown.comparison.rows.find((r) => r.relative === item.relative);
    const overwrite = (item.rightward ? row?.right : row?.left) ? " (overwrite)" : "";
    return `${item.rightward ? "Left → Right" : "Right → Left"}  ${item.relative}${overwrite}`;
  });
  if (items.length > 12) lines.push(`…and ${items.length - 12} more. Use Show planned copies to review the full list.`);
  return `Apply ${items.length} ${items.length === 1 ? "copy" : "copies"}?\n${shown.left}\n${shown.right}\n\n${lines.join("\n")}`;
}

/** "Review copies": the confirmation, then the copies; the plan and the result are cleared afterwards. */
async function applyCopies(s: Session): Promise<void> {
  if (!s.result || s.copying) return;
  const shown = s.result;
  const items = planItems(s);
  if (typeof items === "string") {
    s.ui.status.textContent = items;
    return;
  }
  if (!(await confirmDialog(copyQuestion(shown, items), "Apply folder copies"))) return;
  if (openDialogElement !== s.ui.dialog || s.result !== shown) return;
  const again = planItems(s);
  if (typeof again === "string") {
    s.ui.status.textContent = again;
    return;
  }
  await runCopies(s, shown, again);
}

async function runCopies(s: Session, shown: Result, items: CopyItem[]): Promise<void> {
  const { ui } = s;
  s.copying = true;
  ui.dialog.setAttribute("aria-busy", "true");
  setFormEnabled(s, false);
  refreshButtons(s);
  ui.status.textContent = "Copying files…";
  try {
    const outcomes = await copyFolderFiles(shown.left, shown.right, items);
    s.plan.clear();
    s.result = undefined;
    if (ui.statusFilter.value === "planned") ui.statusFilter.value = "changes";
    render(s);
    const failed = outcomes.filter((o) => o.issue !== null);
    ui.status.textContent = `${outcomes.length - failed.length} copied · ${failed.length} skipped. Compare again to refresh the results.`;
    ui.report.textContent = failed.map((o) => `${o.relative} — ${o.issue}`).join("\n");
    ui.report.hidden = failed.length === 0;
  } catch (error) {
    ui.status.textContent = String(error);
  } finally {
    s.copying = false;
    ui.dialog.removeAttribute("aria-busy");
    setFormEnabled(s, true);
    refreshButtons(s);
  }
}

// Event wiring

function wire(s: Session): void {
  const { ui } = s;
  const toPage = (page: (now: number) => number) => () => {
    s.page = page(s.page);
    render(s);
  };
  ui.form.addEventListener("submit", (event) => {
    event.preventDefault();
    startComparison(s);
  });
  ui.pathFilter.addEventListener("input", toPage(() => 0));
  ui.statusFilter.addEventListener("change", toPage(() => 0));
  ui.previousPage.addEventListener("click", toPage((now) => Math.max(0, now - 1)));
  ui.nextPage.addEventListener("click", toPage((now) => now + 1));
  ui.review.addEventListener("click", () => void applyCopies(s));
  ui.cancel.addEventListener("click", () => cancelComparison(s));
  ui.close.addEventListener("click", () => finish(s));
}

/** Where the folder compare starts: the workspace folder, else the active file's folder. */
export function openFolderCompare(workspaceFolder?: string): void {
  if (openDialogElement) return;
  const active = tabQueries.active();
  const start = workspaceFolder ?? (active?.path ? parentFolder(active.path) : "");
  const s: Session = { ui: buildControls(start), result: undefined, requestId: undefined, copying: false, pairBusy: false, page: 0, plan: new Map() };
  openDialogElement = s.ui.dialog;
  wire(s);
  openModal(s.ui.dialog, () => finish(s));
  refreshButtons(s);
  (start ? s.ui.rightInput : s.ui.leftInput).focus();
}
