// The window's key routing: one capture-phase listener that gives features
// their keys first, then lets the registry dispatch.

import { contributions, point } from "../contributions";
import { topDialog } from "../frame/api";
import { eventKeyText } from "./keys";
import type { CommandRegistry, KeyOrigin, Runner } from "./registry";

/** A feature's key step; true takes the key (the feature prevents what it needs). */
export type KeyStep = (event: KeyboardEvent, keyText: string | undefined) => boolean;

/** Steps before the registry (tab switcher, hex undo, comparisons, Escape handling), in install order. */
export const keyStepsBefore = point<KeyStep>("key steps before the registry");
/** Steps after the registry left a key alone. */
export const keyStepsUnhandled = point<KeyStep>("key steps after an unhandled key");
/** Steps after the registry took a key (macro recorder). */
export const keyStepsHandled = point<KeyStep>("key steps after a handled key");

let lastCtrlH = -Infinity;

/** When "Ctrl+H" was last pressed (performance time). */
export const lastCtrlHPress = () => lastCtrlH;

/** Where the key went: the editor's text area, another field, or elsewhere. */
export function keyOrigin(target: EventTarget | null): { origin: KeyOrigin; emptyTextField: boolean } {
  if (!(target instanceof Element)) return { origin: "other", emptyTextField: false };
  // A read-only view marked as a field (the Output panel's text) takes keys as a field does.
  if (target.closest(".cm-content") && !target.closest("[data-key-origin=field]")) return { origin: "editor", emptyTextField: false };
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) {
    let empty: boolean;
    try {
      empty = target.selectionStart === target.selectionEnd;
    } catch {
      empty = false;
    }
    return { origin: "field", emptyTextField: empty };
  }
  if (target instanceof HTMLSelectElement || (target instanceof HTMLElement && target.isContentEditable)) {
    return { origin: "field", emptyTextField: false };
  }
  return { origin: "other", emptyTextField: false };
}

export function installKeyRouting(registry: () => CommandRegistry, run: Runner): void {
  window.addEventListener(
    "keydown",
    (event) => {
      if (document.getElementById("app")?.inert && !topDialog()) {
        event.preventDefault();
        event.stopImmediatePropagation();
        return;
      }
      if (event.target instanceof Element && event.target.closest(".tab-context-menu")) return;
      const text = eventKeyText(event);
      if (text === "Ctrl+H") lastCtrlH = performance.now();
      for (const step of contributions.all(keyStepsBefore)) if (step(event, text)) return;
      const { origin, emptyTextField } = keyOrigin(event.target);
      const result = registry().dispatch(
        { keyText: text, origin, emptyTextField, handledBefore: event.defaultPrevented, dialogOpen: topDialog() !== undefined },
        run,
      );
      if (result.swallow) {
        event.preventDefault();
        event.stopPropagation();
      }
      for (const step of contributions.all(result.handled ? keyStepsHandled : keyStepsUnhandled)) if (step(event, text)) return;
    },
    { capture: true },
  );
}
