// The modal list picker: a filter box over a paged list of entries.

import { contributions } from "../contributions";
import { closeModal, el, openModal, runCommand } from "../frame/api";
import { pickerMacros, type PickerMacros } from "./points";
import { filterEntries, keepSelection, moveSelection, pageSize, pageStart, positionText, type PickerEntry, type SortChoice } from "./filter";

export type { PickerEntry, SortChoice } from "./filter";

export interface PickerSorting {
  choices: SortChoice[];
  initial?: number;
}

export interface Resolved {
  items: PickerEntry[];
  filter: string;
  message?: string;
}

export interface PickerProvider {
  resolve(text: string): Resolved | Promise<Resolved>;
  badge?(entry: PickerEntry): string | undefined;
  /** undefined: the entry cannot be pinned. */
  isFavorite?(entry: PickerEntry): boolean | undefined;
  toggleFavorite?(entry: PickerEntry): void;
  clearHistory?(): void;
  hint?: string;
}

export interface PickerPreview {
  initial?: PickerEntry;
  show?(entry: PickerEntry): void;
  cancel?(): void;
}

export type Runner = (action: () => unknown) => unknown;

let nextPicker = 0;

/** The picker's controls; the sort selects and the pin button exist only with sorting and a provider. */
interface Controls {
  dialog: HTMLDialogElement;
  input: HTMLInputElement;
  list: HTMLElement;
  previousPage: HTMLButtonElement;
  position: HTMLElement;
  nextPage: HTMLButtonElement;
  paging: HTMLElement;
  sortSelect?: HTMLSelectElement;
  directionSelect?: HTMLSelectElement;
  pinButton?: HTMLButtonElement;
}

/** One open picker: what it was given, its controls and the entries shown now. */
interface Picker {
  id: string;
  entries: PickerEntry[];
  run: Runner;
  sorting: PickerSorting | undefined;
  provider: PickerProvider | undefined;
  preview: PickerPreview | undefined;
  macros: PickerMacros | undefined;
  /** The recording macro step the picker belongs to. */
  owner: object | undefined;
  ui: Controls;
  shown: PickerEntry[];
  selected: number;
  message: string | undefined;
  /** The number of the latest lookup; an older answer is dropped. */
  request: number;
  /** Enter or Tab pressed while the entries were being looked up. */
  pending: "enter" | "tab" | undefined;
  open: boolean;
  finished: () => void;
}

const lookingUpText = "Looking up files…";

/** While a macro plays, its answer stands for the picker: the settled promise then, else undefined. */
function macroPick(macros: PickerMacros | undefined, title: string, entries: PickerEntry[], run: Runner): Promise<void> | undefined {
  const answer = macros?.nextPick();
  if (!macros || answer === undefined) return undefined;
  const entry = entries.find((e) => e.label === answer);
  if (!entry) return Promise.reject(new Error(`The macro picks “${answer}” in ${title}, which isn’t there now.`));
  macros.followUp(() => run(entry.action));
  return Promise.resolve();
}

function sortControls(sorting: PickerSorting): { sortSelect: HTMLSelectElement; directionSelect: HTMLSelectElement; row: HTMLElement } {
  const sortSelect = el("select", { attrs: { "aria-label": "Sort by" } });
  sorting.choices.forEach((c, i) => sortSelect.append(el("option", { text: c.label, attrs: { value: String(i) } })));
  sortSelect.value = String(sorting.initial ?? 0);
  const directionSelect = el("select", { attrs: { "aria-label": "Sort direction" } });
  directionSelect.append(el("option", { text: "Ascending", attrs: { value: "asc" } }), el("option", { text: "Descending", attrs: { value: "desc" } }));
  const row = el("div", { className: "picker-sorting" }, el("label", { text: "Sort by " }, sortSelect), el("label", { text: "Sort direction " }, directionSelect));
  return { sortSelect, directionSelect, row };
}

function buildControls(id: string, title: string, sorting: PickerSorting | undefined, provider: PickerProvider | undefined): Controls {
  const dialog = el("dialog", { className: "list-picker", attrs: { "aria-labelledby": `${id}-title` } });
  const input = el("input", {
    className: "picker-filter",
    attrs: {
      type: "text", placeholder: "Type to filter", role: "combobox", "aria-expanded": "true",
      "aria-controls": `${id}-list`, "aria-autocomplete": "list", spellcheck: "false", autocomplete: "off",
    },
  });
  const list = el("div", { id: `${id}-list`, className: "picker-list", attrs: { role: "listbox", "aria-label": title } });
  const previousPage = el("button", { className: "picker-previous", text: "Previous page", attrs: { type: "button" } });
  const position = el("span", { className: "picker-position" });
  const nextPage = el("button", { className: "picker-next", text: "Next page", attrs: { type: "button" } });
  const paging = el("div", { className: "picker-paging" }, previousPage, position, nextPage);
  const ui: Controls = { dialog, input, list, previousPage, position, nextPage, paging };
  dialog.append(el("h2", { id: `${id}-title`, text: title }));
  if (sorting && sorting.choices.length > 0) {
    const sort = sortControls(sorting);
    ui.sortSelect = sort.sortSelect;
    ui.directionSelect = sort.directionSelect;
    dialog.append(sort.row);
  }
  dialog.append(input);
  if (provider?.hint) dialog.append(el("p", { className: "picker-hint", text: provider.hint }));
  dialog.append(list, paging);
  return ui;
}

/** "Pin selected" and "Clear command history" of a picker with a provider. */
function addProviderActions(p: Picker, provider: PickerProvider): void {
  const pinButton = el("button", { className: "picker-pin", text: "Pin selected", attrs: { type: "button" } });
  const clear = el("button", { className: "picker-clear-history", text: "Clear command history", attrs: { type: "button" } });
  clear.addEventListener("click", () => {
    provider.clearHistory?.();
    void resolve(p);
    p.ui.input.focus();
  });
  pinButton.addEventListener("click", () => {
    const entry = p.shown[p.selected];
    if (!entry || provider.isFavorite?.(entry) === undefined) return;
    provider.toggleFavorite?.(entry);
    void resolve(p, entry);
    p.ui.input.focus();
  });
  p.ui.pinButton = pinButton;
  p.ui.dialog.append(el("div", { className: "picker-actions" }, pinButton, clear));
}

// Rendering

function optionElement(p: Picker, entry: PickerEntry, i: number): HTMLElement {
  const option = el("div", {
    id: `${p.id}-option-${i}`,
    className: "picker-option",
    attrs: { role: "option", "aria-selected": String(i === p.selected) },
  });
  option.append(el("span", { className: "picker-label", text: entry.label }));
  const small = [p.provider?.badge?.(entry), entry.detail].filter((t): t is string => !!t).join(" · ");
  if (small) option.append(el("span", { className: "picker-detail", text: small }));
  option.addEventListener("click", () => choose(p, i));
  return option;
}

/** The page of entries around the selection, the paging controls and the pin button's state. */
function draw(p: Picker): void {
  const { ui, shown, selected } = p;
  ui.list.replaceChildren();
  if (shown.length === 0) {
    ui.list.append(el("div", { className: "picker-empty", text: p.message ?? "No matching results." }));
  } else {
    const start = pageStart(selected);
    for (let i = start; i < Math.min(shown.length, start + pageSize); i++) ui.list.append(optionElement(p, shown[i]!, i));
    if (p.message) ui.list.prepend(el("div", { className: "picker-message", text: p.message }));
  }
  if (selected >= 0) ui.input.setAttribute("aria-activedescendant", `${p.id}-option-${selected}`);
  else ui.input.removeAttribute("aria-activedescendant");
  ui.paging.hidden = shown.length <= pageSize;
  ui.position.textContent = shown.length > 0 ? positionText(selected, shown.length) : "";
  ui.previousPage.disabled = pageStart(selected) === 0;
  ui.nextPage.disabled = pageStart(selected) + pageSize >= shown.length;
  const entry = shown[selected];
  if (ui.pinButton && p.provider) {
    const favorite = entry ? p.provider.isFavorite?.(entry) : undefined;
    ui.pinButton.disabled = favorite === undefined;
    ui.pinButton.textContent = favorite ? "Unpin selected" : "Pin selected";
  }
  document.getElementById(`${p.id}-option-${selected}`)?.scrollIntoView?.({ block: "nearest" });
  if (entry) p.preview?.show?.(entry);
}

// Commands

function apply(p: Picker, result: Resolved, keep: PickerEntry | undefined): void {
  const { sorting, ui } = p;
  const sort = ui.sortSelect && sorting ? { choice: sorting.choices[Number(ui.sortSelect.value)]!, descending: ui.directionSelect!.value === "desc" } : undefined;
  p.shown = filterEntries(result.items, result.filter, sort);
  p.message = result.message;
  p.selected = keepSelection(p.shown, keep);
  draw(p);
}

/** Filters (or asks the provider) for the typed text, then carries out an Enter or Tab that waited for it. */
async function resolve(p: Picker, keep: PickerEntry | undefined = p.shown[p.selected]): Promise<void> {
  const mine = ++p.request;
  const text = p.ui.input.value;
  let result: Resolved | Promise<Resolved> = p.provider ? p.provider.resolve(text) : { items: p.entries, filter: text };
  if (result instanceof Promise) {
    p.shown = [];
    p.selected = -1;
    p.message = lookingUpText;
    draw(p);
    try {
      result = await result;
    } catch (error) {
      result = { items: [], filter: "", message: String(error) };
    }
    if (mine !== p.request || !p.open) return;
  }
  apply(p, result, keep);
  const act = p.pending;
  p.pending = undefined;
  if (act === "enter") choose(p, p.selected);
  else if (act === "tab") complete(p);
}

function complete(p: Picker): boolean {
  const entry = p.shown[p.selected];
  if (!entry?.completion) return false;
  p.ui.input.value = entry.completion;
  void resolve(p, undefined);
  p.ui.input.focus();
  return true;
}

function finish(p: Picker, chosen: PickerEntry | undefined): void {
  if (!p.open) return;
  p.open = false;
  closeModal(p.ui.dialog);
  if (!chosen) p.preview?.cancel?.();
  p.finished();
  const { macros, owner, run } = p;
  if (chosen && macros && owner) void macros.picked(owner, chosen.label, () => run(chosen.action));
  else if (chosen) void run(chosen.action);
  else if (macros && owner) macros.pickCanceled(owner);
}

function choose(p: Picker, at: number): void {
  const entry = p.shown[at];
  if (!entry) return;
  if (entry.completeOnEnter && entry.completion) {
    complete(p);
    return;
  }
  finish(p, entry);
}

// Event wiring

const lookingUp = (p: Picker) => p.message === lookingUpText && p.shown.length === 0;

const moves = new Map<string, "down" | "up" | "pageDown" | "pageUp">([
  ["ArrowDown", "down"],
  ["ArrowUp", "up"],
  ["PageDown", "pageDown"],
  ["PageUp", "pageUp"],
]);

function onKeyDown(p: Picker, event: KeyboardEvent): void {
  const key = event.key;
  const stop = () => {
    event.preventDefault();
    event.stopPropagation();
  };
  if (key === "Enter") {
    stop();
    if (lookingUp(p)) p.pending = "enter";
    else choose(p, p.selected);
  } else if (key === "Tab" && !event.shiftKey) {
    if (lookingUp(p)) {
      stop();
      p.pending = "tab";
    } else if (p.shown[p.selected]?.completion) {
      stop();
      complete(p);
    }
  } else if (moves.has(key)) {
    stop();
    p.selected = moveSelection(p.selected, p.shown.length, moves.get(key)!);
    draw(p);
  }
}

function wire(p: Picker): void {
  const { ui } = p;
  ui.input.addEventListener("input", () => void resolve(p));
  ui.input.addEventListener("keydown", (event) => onKeyDown(p, event));
  ui.previousPage.addEventListener("click", () => {
    p.selected = moveSelection(p.selected, p.shown.length, "pageUp");
    draw(p);
  });
  ui.nextPage.addEventListener("click", () => {
    p.selected = moveSelection(p.selected, p.shown.length, "pageDown");
    draw(p);
  });
  ui.sortSelect?.addEventListener("change", () => void resolve(p));
  ui.directionSelect?.addEventListener("change", () => void resolve(p));
}

/** Shows the picker; resolves when it closes (after starting the chosen action). */
export function openPicker(
  title: string,
  entries: PickerEntry[],
  run: Runner = runCommand,
  sorting?: PickerSorting,
  provider?: PickerProvider,
  preview?: PickerPreview,
): Promise<void> {
  const macros = contributions.last(pickerMacros);
  const replayed = macroPick(macros, title, entries, run);
  if (replayed) return replayed;
  const id = `picker-${++nextPicker}`;
  let finished!: () => void;
  const done = new Promise<void>((r) => (finished = r));
  const p: Picker = {
    id, entries, run, sorting, provider, preview, macros,
    owner: macros?.pickerOwner(),
    ui: buildControls(id, title, sorting, provider),
    shown: [], selected: -1, message: undefined, request: 0, pending: undefined, open: true, finished,
  };
  if (provider) addProviderActions(p, provider);
  wire(p);
  openModal(p.ui.dialog, () => finish(p, undefined));
  p.ui.input.focus();
  void resolve(p, preview?.initial);
  return done;
}
