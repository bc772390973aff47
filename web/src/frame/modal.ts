// Focus rules of the topmost open modal dialog: Tab wraps inside it, focus
// comes back after a pointer release outside it, Escape cancels it.

import { pressedKey } from "./dom";

const stack: HTMLDialogElement[] = [];
const lastFocused = new WeakMap<HTMLDialogElement, HTMLElement>();
let installed = false;

export function topDialog(): HTMLDialogElement | undefined {
  return stack[stack.length - 1];
}

function isVisible(element: HTMLElement): boolean {
  if (element.closest("[hidden], [inert]")) return false;
  if (element.getClientRects().length === 0) return false;
  const style = getComputedStyle(element);
  return style.visibility !== "hidden" && style.display !== "none";
}

function isEnabled(element: HTMLElement): boolean {
  return !(element as HTMLButtonElement).disabled && !element.closest("fieldset[disabled]");
}

/** Focusable, visible, enabled controls in order; a radio group counts once, at its checked member. */
export function focusableControls(dialog: HTMLElement): HTMLElement[] {
  const candidates = dialog.querySelectorAll<HTMLElement>(
    "button, input, select, textarea, a[href], [tabindex], [contenteditable='true']",
  );
  const radioGroups = new Map<string, HTMLInputElement[]>();
  const list: HTMLElement[] = [];
  for (const element of candidates) {
    if (element.tabIndex < 0 || !isEnabled(element) || !isVisible(element)) continue;
    if (element instanceof HTMLInputElement && element.type === "hidden") continue;
    if (element instanceof HTMLInputElement && element.type === "radio" && element.name) {
      const group = radioGroups.get(element.name);
      if (group) {
        group.push(element);
        continue;
      }
      radioGroups.set(element.name, [element]);
    }
    list.push(element);
  }
  return list.map((element) => {
    if (!(element instanceof HTMLInputElement) || element.type !== "radio" || !element.name) return element;
    const group = radioGroups.get(element.name)!;
    return group.find((radio) => radio.checked) ?? element;
  });
}

function representative(element: Element | null, list: HTMLElement[]): number {
  if (!element) return -1;
  const at = list.indexOf(element as HTMLElement);
  if (at >= 0) return at;
  if (element instanceof HTMLInputElement && element.type === "radio" && element.name) {
    return list.findIndex((item) => item instanceof HTMLInputElement && item.type === "radio" && item.name === element.name);
  }
  return -1;
}

/** The control that gets the focus back: the last one focused, else the first autofocus control, input or button. */
function returnTarget(dialog: HTMLDialogElement): HTMLElement | undefined {
  const last = lastFocused.get(dialog);
  if (last && dialog.contains(last) && last.isConnected && isEnabled(last)) return last;
  const first =
    dialog.querySelector<HTMLElement>("[autofocus]") ??
    focusableControls(dialog).find((element) => element.matches("input, select, textarea, button"));
  return first ?? undefined;
}

function focusInside(dialog: HTMLDialogElement): void {
  if (dialog.contains(document.activeElement)) return;
  (returnTarget(dialog) ?? dialog).focus();
}

function onTab(event: KeyboardEvent, dialog: HTMLDialogElement): void {
  const active = document.activeElement;
  if (active instanceof HTMLTextAreaElement && dialog.contains(active)) return;
  event.preventDefault();
  const list = focusableControls(dialog);
  if (list.length === 0) {
    dialog.focus();
    return;
  }
  const at = dialog.contains(active) ? representative(active, list) : -1;
  let next: number;
  if (at < 0) next = event.shiftKey ? list.length - 1 : 0;
  else next = (at + (event.shiftKey ? list.length - 1 : 1)) % list.length;
  list[next]!.focus();
}

/** Escape: focus returns first, then a cancellable cancel event; the dialog closes unless it was cancelled. */
function cancel(dialog: HTMLDialogElement): void {
  focusInside(dialog);
  const event = new Event("cancel", { cancelable: true });
  dialog.dispatchEvent(event);
  if (!event.defaultPrevented) dialog.dispatchEvent(new CustomEvent("bq-dismiss"));
}

function install(): void {
  if (installed) return;
  installed = true;
  window.addEventListener(
    "keydown",
    (event) => {
      const dialog = topDialog();
      if (!dialog || event.defaultPrevented) return;
      const key = pressedKey(event);
      if (key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) onTab(event, dialog);
      else if (key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        cancel(dialog);
      }
    },
    { capture: true },
  );
  window.addEventListener(
    "focusin",
    (event) => {
      const dialog = topDialog();
      if (dialog && event.target instanceof HTMLElement && dialog.contains(event.target) && event.target !== dialog) {
        lastFocused.set(dialog, event.target);
      }
    },
    { capture: true },
  );
  window.addEventListener(
    "pointerup",
    () => {
      setTimeout(() => {
        const dialog = topDialog();
        if (dialog) focusInside(dialog);
      }, 0);
    },
    { capture: true },
  );
}

/**
 * Shows a dialog modally under these rules. `dismiss` runs when Escape (or
 * the web view's own cancel) closes it.
 */
export function openModal(dialog: HTMLDialogElement, dismiss: () => void): void {
  install();
  dialog.addEventListener("cancel", (event) => {
    // The web view's own cancel request takes the same road as Escape.
    if (!event.isTrusted) return;
    event.preventDefault();
    cancel(dialog);
  });
  dialog.addEventListener("bq-dismiss", dismiss);
  if (!dialog.isConnected) document.body.append(dialog);
  dialog.showModal();
  stack.push(dialog);
}

export function closeModal(dialog: HTMLDialogElement): void {
  const at = stack.indexOf(dialog);
  if (at >= 0) stack.splice(at, 1);
  if (dialog.open) dialog.close();
  dialog.remove();
}
