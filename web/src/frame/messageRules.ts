// When the next key or pointer press clears the status message.

export const messageGraceMs = 250;

const modifierKeys = new Set(["Shift", "Control", "Alt", "Meta", "CapsLock"]);
const releasingKeys = new Set(["Enter", "Escape", "Tab"]);

export interface ShownMessage {
  shownAt: number;
  /** Key presses aimed at this element leave the message alone (but Enter, Escape, Tab). */
  keepFocus: unknown;
}

export type PageInput =
  | { type: "key"; key: string; target: unknown }
  | { type: "pointer" };

export function clearsMessage(message: ShownMessage | null, input: PageInput, now: number): boolean {
  if (message === null) return false;
  if (now - message.shownAt < messageGraceMs) return false;
  if (input.type === "pointer") return true;
  if (modifierKeys.has(input.key)) return false;
  if (message.keepFocus != null && input.target === message.keepFocus && !releasingKeys.has(input.key)) return false;
  return true;
}
