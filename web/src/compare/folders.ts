// The "Compare folders" dialog: the backend's comparison page by page, a copy
// plan from its rows, and the copies applied after a confirmation.

import {
  cancelWorkspaceSearch,
  compareFolders,
  copyFolderFiles,
  openFile,
  type ComparisonRow,
  type CopyItem,
  type FolderComparison,
} from "../documents/commands";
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

/** Where the folder compare starts: the workspace folder, else the active file's folder. */
export function openFolderCompare(workspaceFolder?: string): void {
  if (openDialogElement) return;
  const active = tabQueries.active();
  const start = workspaceFolder ?? (active?.path ? parentFolder(active.path) : "");

  let result: Result | undefined;
  let requestId: string | undefined;
  let copying = false;
  let page = 0;
  const plan = new Map<string, boolean>();

  const dialog = el("dialog", { className: "folder-compare", attrs: { "aria-label": "Compare folders" } });
  openDialogElement = dialog;
  const field = (label: string, input: HTMLInputElement, ...after: HTMLElement[]) =>
    el("label", {}, el("span", { text: label }), input, ...after);
  const leftInput = el("input", { attrs: { type: "text", required: "", "aria-label": "Left folder" } });
  const rightInput = el("input", { attrs: { type: "text", required: "", "aria-label": "Right folder" } });
  leftInput.value = start;
  const browse = (input: HTMLInputElement) => {
    const b = el("button", { text: "Browse…", attrs: { type: "button" } });
    b.addEventListener("click", () => {
      const from = input.value.trim();
      void openDialog({ directory: true, ...(from ? { defaultPath: from } : {}) }).then((answer) => {
        const [path] = chosenPaths(answer);
        if (path !== undefined) input.value = path;
      });
    });
    return b;
  };
  const method = el("select", { attrs: { "aria-label": "Method" } });
  method.append(el("option", { text: "File contents", attrs: { value: "contents" } }), el("option", { text: "Size and modified date", attrs: { value: "metadata" } }));
  const recursive = el("input", { attrs: { type: "checkbox" } });
  recursive.checked = true;
  const include = el("input", { attrs: { type: "text", placeholder: "*.txt;*.md", "aria-label": "Include files" } });
  const exclude = el("input", { attrs: { type: "text", placeholder: "*.bak;*.tmp", "aria-label": "Exclude files" } });
  const excludeDirectories = el("input", { attrs: { type: "text", placeholder: ".git;node_modules", "aria-label": "Exclude subfolders" } });
  const filters = el("details", {}, el("summary", { text: "File filters" }), field("Include files", include), field("Exclude files", exclude), field("Exclude subfolders", excludeDirectories));
  const compareButton = el("button", { text: "Compare", attrs: { type: "submit" } });
  const form = el(
    "form",
    { className: "folder-compare-form" },
    field("Left folder", leftInput, browse(leftInput)),
    field("Right folder", rightInput, browse(rightInput)),
    el("label", {}, el("span", { text: "Method" }), method),
    el("label", {}, recursive, el("span", { text: "Include subfolders" })),
    filters,
    compareButton,
  );
  const pathFilter = el("input", { attrs: { type: "search", placeholder: "Filter paths", "aria-label": "Filter relative paths" } });
  const statusFilter = el("select", { attrs: { "aria-label": "Filter by comparison status" } });
  const filterOptions: Array<[StatusFilter, string]> = [
    ["changes", "Show differences"],
    ["all", "Show all"],
    ["planned", "Show planned copies"],
    ...(Object.entries(statusLabels) as Array<[ComparisonStatus, string]>),
  ];
  for (const [value, label] of filterOptions) statusFilter.append(el("option", { text: label, attrs: { value } }));
  const review = el("button", { text: "Review copies", attrs: { type: "button" } });
  const cancel = el("button", { text: "Cancel comparison", attrs: { type: "button" }, hidden: true });
  const close = el("button", { text: "Close", attrs: { type: "button" } });
  const status = el("div", { className: "folder-compare-status", attrs: { role: "status" } });
  const report = el("pre", { className: "folder-compare-report", hidden: true });
  const table = el("table", { attrs: { "aria-label": "Folder comparison results" } });
  const tbody = el("tbody");
  const head = el("tr");
  for (const name of ["Relative path", "Status", "Left", "Right", "File pair", "Copy"]) head.append(el("th", { text: name }));
  table.append(el("thead", {}, head), tbody);
  const previousPage = el("button", { text: "Previous page", attrs: { type: "button" } });
  const range = el("span", { className: "folder-compare-range" });
  const nextPage = el("button", { text: "Next page", attrs: { type: "button" } });
  const pager = el("div", { className: "folder-compare-pager", hidden: true }, previousPage, range, nextPage);
  dialog.append(
    el("h2", { text: "Compare folders" }),
    form,
    el("div", { className: "folder-compare-tools" }, pathFilter, statusFilter, review, cancel, close),
    status,
    report,
    table,
    pager,
  );

  const setFormEnabled = (on: boolean) => {
    for (const control of form.querySelectorAll<HTMLInputElement | HTMLSelectElement | HTMLButtonElement>("input, select, button")) {
      control.disabled = !on;
    }
  };
  const refreshButtons = () => {
    review.disabled = plan.size === 0 || copying;
    close.disabled = copying;
  };

  function visibleRows(): ComparisonRow[] {
    if (!result) return [];
    const text = pathFilter.value.trim().toLowerCase();
    const by = statusFilter.value as StatusFilter;
    return result.comparison.rows.filter((row) => {
      if (text && !row.relative.toLowerCase().includes(text)) return false;
      if (by === "all") return true;
      if (by === "changes") return row.status !== "same";
      if (by === "planned") return plan.has(row.relative);
      return row.status === by;
    });
  }

  function render(): void {
    tbody.replaceChildren();
    if (!result) {
      pager.hidden = true;
      return;
    }
    const rows = visibleRows();
    const all = result.comparison.rows;
    const d = all.filter((r) => r.status !== "same" && r.status !== "unavailable").length;
    const u = all.filter((r) => r.status === "unavailable").length;
    status.textContent = `${d} differences · ${u} unavailable · ${rows.length} shown${result.comparison.truncated ? " · Entry limit reached. Results are partial." : ""}`;
    const pages = Math.max(1, Math.ceil(rows.length / pageSize));
    page = Math.min(page, pages - 1);
    const first = page * pageSize;
    const shown = rows.slice(first, first + pageSize);
    for (const row of shown) tbody.append(rowElement(row));
    pager.hidden = rows.length <= pageSize;
    range.textContent = `${first + 1}–${first + shown.length} of ${rows.length}`;
    previousPage.disabled = page === 0;
    nextPage.disabled = page >= pages - 1;
    refreshButtons();
  }

  function rowElement(row: ComparisonRow): HTMLTableRowElement {
    const tr = el("tr");
    tr.append(el("td", { text: row.relative, attrs: { title: row.relative } }));
    const statusCell = el("td", { text: statusLabels[row.status] });
    if (row.issue) statusCell.append(el("div", { className: "folder-compare-issue", text: row.issue }));
    tr.append(statusCell);
    for (const [name, side] of [["left", row.left], ["right", row.right]] as const) {
      const cell = el("td");
      if (side?.kind === "file") {
        const open = el("button", { text: `Open ${name}`, attrs: { type: "button", "aria-label": `Open ${name} file ${row.relative}`, title: side.path } });
        open.addEventListener("click", () => {
          finish();
          void openPath(side.path);
        });
        cell.append(open, " ");
      }
      cell.append(sizeText(side));
      tr.append(cell);
    }
    const pairCell = el("td");
    if (row.left?.kind === "file" && row.right?.kind === "file") {
      const pair = el("button", { text: "Compare files", attrs: { type: "button", "aria-label": `Compare files for ${row.relative}` } });
      pair.addEventListener("click", () => void compareFilePair(row, pair));
      pairCell.append(pair);
    }
    tr.append(pairCell);
    const copyCell = el("td");
    if (copyable(row)) {
      const direction = el("select", { attrs: { "aria-label": `Copy direction for ${row.relative}` } });
      direction.append(el("option", { text: "Skip", attrs: { value: "" } }));
      if (row.left?.stamp) direction.append(el("option", { text: "Left → Right", attrs: { value: "right" } }));
      if (row.right?.stamp) direction.append(el("option", { text: "Right → Left", attrs: { value: "left" } }));
      const planned = plan.get(row.relative);
      direction.value = planned === undefined ? "" : planned ? "right" : "left";
      direction.addEventListener("change", () => {
        if (direction.value === "") plan.delete(row.relative);
        else plan.set(row.relative, direction.value === "right");
        if (statusFilter.value === "planned") page = 0;
        render();
      });
      copyCell.append(direction);
    }
    tr.append(copyCell);
    return tr;
  }

  let pairBusy = false;
  async function compareFilePair(row: ComparisonRow, button: HTMLButtonElement): Promise<void> {
    if (pairBusy || copying || !row.left || !row.right) return;
    pairBusy = true;
    button.disabled = true;
    const shownResult = result;
    try {
      const [left, right] = await Promise.all([openFile(row.left.path), openFile(row.right.path)]);
      const texts = typeof left.text === "string" && typeof right.text === "string" && left.text.length <= sizeLimit && right.text.length <= sizeLimit;
      if (texts && withLineFeeds(left.text!) !== withLineFeeds(right.text!)) {
        openComparison({
          base: left.text!,
          compared: right.text!,
          title: `${row.relative} · Left → Right`,
          current: () => openDialogElement === dialog && result === shownResult,
        });
      } else {
        await reportBytes(row.left.path, row.right.path, `Left · ${baseName(row.left.path)}`, `Right · ${baseName(row.right.path)}`);
      }
    } catch (error) {
      status.textContent = String(error);
    } finally {
      pairBusy = false;
      button.disabled = false;
    }
  }

  function cancelComparison(): void {
    const id = requestId;
    if (id === undefined) return;
    requestId = undefined;
    cancelWorkspaceSearch(id).catch((error) => {
      status.textContent = String(error);
    });
    setFormEnabled(true);
    cancel.hidden = true;
    status.textContent = "Comparison canceled.";
  }

  function finish(): void {
    if (copying) return;
    cancelComparison();
    openDialogElement = undefined;
    closeModal(dialog);
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const left = leftInput.value.trim();
    const right = rightInput.value.trim();
    if (!left || !right || requestId !== undefined || copying) return;
    const id = `folders-${crypto.randomUUID()}`;
    requestId = id;
    setFormEnabled(false);
    cancel.hidden = false;
    result = undefined;
    plan.clear();
    report.textContent = "";
    report.hidden = true;
    page = 0;
    render();
    status.textContent = "Comparing folders…";
    const options = {
      recursive: recursive.checked,
      include: include.value,
      exclude: exclude.value,
      excludeDirectories: excludeDirectories.value,
      method: method.value === "metadata" ? ("metadata" as const) : ("contents" as const),
    };
    compareFolders(left, right, options, id).then(
      (comparison) => {
        if (requestId !== id || openDialogElement !== dialog) return;
        result = { comparison, left, right };
        render();
      },
      (error) => {
        if (requestId !== id || openDialogElement !== dialog) return;
        status.textContent = String(error);
      },
    ).finally(() => {
      if (requestId !== id) return;
      requestId = undefined;
      setFormEnabled(true);
      cancel.hidden = true;
    });
  });

  function planItems(): CopyItem[] | string {
    if (!result) return [];
    const items: CopyItem[] = [];
    for (const row of result.comparison.rows) {
      const rightward = plan.get(row.relative);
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

  async function applyCopies(): Promise<void> {
    if (!result || copying) return;
    const shown = result;
    const items = planItems();
    if (typeof items === "string") {
      status.textContent = items;
      return;
    }
    const lines = items.slice(0, 12).map((item) => {
      const row = shown.comparison.rows.find((r) => r.relative === item.relative);
      const overwrite = (item.rightward ? row?.right : row?.left) ? " (overwrite)" : "";
      return `${item.rightward ? "Left → Right" : "Right → Left"}  ${item.relative}${overwrite}`;
    });
    if (items.length > 12) lines.push(`…and ${items.length - 12} more. Use Show planned copies to review the full list.`);
    const question = `Apply ${items.length} ${items.length === 1 ? "copy" : "copies"}?\n${shown.left}\n${shown.right}\n\n${lines.join("\n")}`;
    if (!(await confirmDialog(question, "Apply folder copies"))) return;
    if (openDialogElement !== dialog || result !== shown) return;
    const again = planItems();
    if (typeof again === "string") {
      status.textContent = again;
      return;
    }
    copying = true;
    dialog.setAttribute("aria-busy", "true");
    setFormEnabled(false);
    refreshButtons();
    status.textContent = "Copying files…";
    try {
      const outcomes = await copyFolderFiles(shown.left, shown.right, again);
      plan.clear();
      result = undefined;
      if (statusFilter.value === "planned") statusFilter.value = "changes";
      render();
      const failed = outcomes.filter((o) => o.issue !== null);
      status.textContent = `${outcomes.length - failed.length} copied · ${failed.length} skipped. Compare again to refresh the results.`;
      report.textContent = failed.map((o) => `${o.relative} — ${o.issue}`).join("\n");
      report.hidden = failed.length === 0;
    } catch (error) {
      status.textContent = String(error);
    } finally {
      copying = false;
      dialog.removeAttribute("aria-busy");
      setFormEnabled(true);
      refreshButtons();
    }
  }

  pathFilter.addEventListener("input", () => {
    page = 0;
    render();
  });
  statusFilter.addEventListener("change", () => {
    page = 0;
    render();
  });
  previousPage.addEventListener("click", () => {
    page = Math.max(0, page - 1);
    render();
  });
  nextPage.addEventListener("click", () => {
    page += 1;
    render();
  });
  review.addEventListener("click", () => void applyCopies());
  cancel.addEventListener("click", cancelComparison);
  close.addEventListener("click", finish);

  openModal(dialog, finish);
  refreshButtons();
  (start ? rightInput : leftInput).focus();
}
