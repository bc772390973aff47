// The status message line (`message`): shows a text until the next key or
// pointer press clears it.

import { pressedKey } from "./dom";
import { clearsMessage, type PageInput, type ShownMessage } from "./messageRules";

let element: HTMLElement | null = null;
let shown: ShownMessage | null = null;

function clear(): void {
  shown = null;
  if (!element) return;
  element.textContent = "";
  element.title = "";
}

function observe(input: PageInput): void {
  if (clearsMessage(shown, input, performance.now())) clear();
}

/** Binds the line to its element and listens for the presses that clear it. */
export function installMessageLine(target: HTMLElement): void {
  element = target;
  const options = { capture: true };
  window.addEventListener("keydown", (event) => observe({ type: "key", key: pressedKey(event), target: event.target }), options);
  window.addEventListener("pointerdown", () => observe({ type: "pointer" }), options);
  window.addEventListener("click", () => observe({ type: "pointer" }), options);
}

export function showMessage(text: string, keepFocus?: Element): void {
  shown = { shownAt: performance.now(), keepFocus: keepFocus ?? null };
  if (!element) return;
  element.textContent = text;
  element.title = text;
}

/** The text of a failure as the user sees it. */
export function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && "message" in error) return String(error.message);
  return String(error);
}

/**
 * Runs one user command; a failure shows its text in the message line.
 * Resolves once the command has finished either way.
 */
export async function runCommand(action: () => unknown): Promise<void> {
  try {
    await action();
  } catch (error) {
    showMessage(failureText(error));
  }
}
