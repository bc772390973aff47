// The modal list picker: a filter box over a paged list of entries.

import { contributions } from "../contributions";
import { closeModal, el, openModal, runCommand } from "../frame/api";
import { pickerMacros } from "./points";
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
  const answer = macros?.nextPick();
  if (macros && answer !== undefined) {
    const entry = entries.find((e) => e.label === answer);
    if (!entry) return Promise.reject(new Error(`The macro picks “${answer}” in ${title}, which isn’t there now.`));
    macros.followUp(() => run(entry.action));
    return Promise.resolve();
  }
  const owner = macros?.pickerOwner();
  const id = `picker-${++nextPicker}`;
  const dialog = el("dialog", { className: "list-picker", attrs: { "aria-labelledby": `${id}-title` } });
  const heading = el("h2", { id: `${id}-title`, text: title });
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
  dialog.append(heading);

  let sortSelect: HTMLSelectElement | undefined;
  let directionSelect: HTMLSelectElement | undefined;
  if (sorting && sorting.choices.length > 0) {
    sortSelect = el("select", { attrs: { "aria-label": "Sort by" } });
    sorting.choices.forEach((c, i) => sortSelect!.append(el("option", { text: c.label, attrs: { value: String(i) } })));
    sortSelect.value = String(sorting.initial ?? 0);
    directionSelect = el("select", { attrs: { "aria-label": "Sort direction" } });
    directionSelect.append(el("option", { text: "Ascending", attrs: { value: "asc" } }), el("option", { text: "Descending", attrs: { value: "desc" } }));
    dialog.append(el("div", { className: "picker-sorting" }, el("label", { text: "Sort by " }, sortSelect), el("label", { text: "Sort direction " }, directionSelect)));
  }
  dialog.append(input);
  let pinButton: HTMLButtonElement | undefined;
  if (provider) {
    if (provider.hint) dialog.append(el("p", { className: "picker-hint", text: provider.hint }));
  }
  dialog.append(list, paging);
  if (provider) {
    pinButton = el("button", { className: "picker-pin", text: "Pin selected", attrs: { type: "button" } });
    const clear = el("button", { className: "picker-clear-history", text: "Clear command history", attrs: { type: "button" } });
    clear.addEventListener("click", () => {
      provider.clearHistory?.();
      void resolve();
      input.focus();
    });
    pinButton.addEventListener("click", () => {
      const entry = shown[selected];
      if (!entry || provider.isFavorite?.(entry) === undefined) return;
      provider.toggleFavorite?.(entry);
      void resolve(entry);
      input.focus();
    });
    dialog.append(el("div", { className: "picker-actions" }, pinButton, clear));
  }

  let shown: PickerEntry[] = [];
  let selected = -1;
  let message: string | undefined;
  let request = 0;
  let pending: "enter" | "tab" | undefined;
  let open = true;
  let finished!: () => void;
  const done = new Promise<void>((r) => (finished = r));

  const badgeOf = (entry: PickerEntry) => provider?.badge?.(entry);

  function draw(): void {
    list.replaceChildren();
    if (shown.length === 0) {
      list.append(el("div", { className: "picker-empty", text: message ?? "No matching results." }));
    } else {
      const start = pageStart(selected);
      for (let i = start; i < Math.min(shown.length, start + pageSize); i++) {
        const entry = shown[i]!;
        const option = el("div", {
          id: `${id}-option-${i}`,
          className: "picker-option",
          attrs: { role: "option", "aria-selected": String(i === selected) },
        });
        option.append(el("span", { className: "picker-label", text: entry.label }));
        const small = [badgeOf(entry), entry.detail].filter((t): t is string => !!t).join(" · ");
        if (small) option.append(el("span", { className: "picker-detail", text: small }));
        option.addEventListener("click", () => choose(i));
        list.append(option);
      }
      if (message) list.prepend(el("div", { className: "picker-message", text: message }));
    }
    if (selected >= 0) input.setAttribute("aria-activedescendant", `${id}-option-${selected}`);
    else input.removeAttribute("aria-activedescendant");
    paging.hidden = shown.length <= pageSize;
    position.textContent = shown.length > 0 ? positionText(selected, shown.length) : "";
    previousPage.disabled = pageStart(selected) === 0;
    nextPage.disabled = pageStart(selected) + pageSize >= shown.length;
    if (pinButton && provider) {
      const entry = shown[selected];
      const favorite = entry ? provider.isFavorite?.(entry) : undefined;
      pinButton.disabled = favorite === undefined;
      pinButton.textContent = favorite ? "Unpin selected" : "Pin selected";
    }
    document.getElementById(`${id}-option-${selected}`)?.scrollIntoView?.({ block: "nearest" });
    const entry = shown[selected];
    if (entry) preview?.show?.(entry);
  }

  function apply(result: Resolved, keep: PickerEntry | undefined): void {
    const sort =
      sortSelect && sorting ? { choice: sorting.choices[Number(sortSelect.value)]!, descending: directionSelect!.value === "desc" } : undefined;
    shown = filterEntries(result.items, result.filter, sort);
    message = result.message;
    selected = keepSelection(shown, keep);
    draw();
  }

  async function resolve(keep: PickerEntry | undefined = shown[selected]): Promise<void> {
    const mine = ++request;
    const text = input.value;
    let result: Resolved | Promise<Resolved> = provider ? provider.resolve(text) : { items: entries, filter: text };
    if (result instanceof Promise) {
      shown = [];
      selected = -1;
      message = "Looking up files…";
      draw();
      try {
        result = await result;
      } catch (error) {
        result = { items: [], filter: "", message: String(error) };
      }
      if (mine !== request || !open) return;
    }
    apply(result, keep);
    const act = pending;
    pending = undefined;
    if (act === "enter") choose(selected);
    else if (act === "tab") complete();
  }

  function complete(): boolean {
    const entry = shown[selected];
    if (!entry?.completion) return false;
    input.value = entry.completion;
    void resolve(undefined);
    input.focus();
    return true;
  }

  function finish(chosen: PickerEntry | undefined): void {
    if (!open) return;
    open = false;
    closeModal(dialog);
    if (!chosen) preview?.cancel?.();
    finished();
    if (chosen && macros && owner) void macros.picked(owner, chosen.label, () => run(chosen.action));
    else if (chosen) void run(chosen.action);
    else if (macros && owner) macros.pickCanceled(owner);
  }

  function choose(at: number): void {
    const entry = shown[at];
    if (!entry) return;
    if (entry.completeOnEnter && entry.completion) {
      complete();
      return;
    }
    finish(entry);
  }

  const lookingUp = () => message === "Looking up files…" && shown.length === 0;

  input.addEventListener("input", () => void resolve());
  input.addEventListener("keydown", (event) => {
    const key = event.key;
    const stop = () => {
      event.preventDefault();
      event.stopPropagation();
    };
    if (key === "Enter") {
      stop();
      if (lookingUp()) pending = "enter";
      else choose(selected);
    } else if (key === "Tab" && !event.shiftKey) {
      if (lookingUp()) {
        stop();
        pending = "tab";
      } else if (shown[selected]?.completion) {
        stop();
        complete();
      }
    } else if (key === "ArrowDown" || key === "ArrowUp" || key === "PageDown" || key === "PageUp") {
      stop();
      const move = key === "ArrowDown" ? "down" : key === "ArrowUp" ? "up" : key === "PageDown" ? "pageDown" : "pageUp";
      selected = moveSelection(selected, shown.length, move);
      draw();
    }
  });
  previousPage.addEventListener("click", () => {
    selected = moveSelection(selected, shown.length, "pageUp");
    draw();
  });
  nextPage.addEventListener("click", () => {
    selected = moveSelection(selected, shown.length, "pageDown");
    draw();
  });
  sortSelect?.addEventListener("change", () => void resolve());
  directionSelect?.addEventListener("change", () => void resolve());

  openModal(dialog, () => finish(undefined));
  input.focus();
  void resolve(preview?.initial);
  return done;
}
