// The clipboards of the window's page: the system clipboard (number 0), nine
// numbered clipboards held in memory, which of them is active, and the
// history of copied and pasted texts. Other features write and read through
// these functions so that the active clipboard and the history stay right.

import { clipboardText } from "../shell/bridge";
import { withLineEnding, type LineBreak } from "../text/lineBreaks";

export const systemClipboard = 0;
export const numberedClipboards = 9;
export const historyLimit = 20;
/** Longer texts are not kept in the history. */
export const historyTextLimit = 256 * 1024;

/** The most recent texts first, each once. */
export class ClipboardHistory {
  private list: string[] = [];

  entries(): readonly string[] {
    return this.list;
  }

  record(text: string): void {
    const normal = text.replace(/\r\n?/g, "\n");
    if (normal === "" || normal.length > historyTextLimit) return;
    const at = this.list.indexOf(normal);
    if (at >= 0) this.list.splice(at, 1);
    this.list.unshift(normal);
    if (this.list.length > historyLimit) this.list.length = historyLimit;
  }
}

const slots: string[] = new Array<string>(numberedClipboards + 1).fill("");
let active = systemClipboard;
const listeners: Array<() => void> = [];

export const history = new ClipboardHistory();

export const activeClipboard = (): number => active;

export function setActiveClipboard(n: number): void {
  if (!Number.isInteger(n) || n < 0 || n > numberedClipboards || n === active) return;
  active = n;
  for (const listener of listeners) listener();
}

/** Called after every change of the active clipboard. */
export function onActiveClipboardChange(listener: () => void): void {
  listeners.push(listener);
}

/** The numbered clipboard's text ("" when empty). */
export const slotText = (n: number): string => slots[n] ?? "";

export interface WriteOptions {
  /** The clipboard to write; the active one when absent. */
  to?: number;
  /** The line ending the system clipboard gets in place of "\n". */
  eol?: LineBreak;
}

/** Writes the text (with "\n" breaks) to a clipboard, then records it in the history. */
export async function writeClipboard(text: string, options: WriteOptions = {}): Promise<void> {
  const to = options.to ?? active;
  if (to === systemClipboard) await clipboardText.write(withLineEnding(text, options.eol ?? "\n"));
  else slots[to] = text;
  history.record(text);
}

/** A clipboard's text; a failed read of the system clipboard gives the empty text. */
export async function readClipboard(from: number = active): Promise<string> {
  if (from !== systemClipboard) return slotText(from);
  try {
    return (await clipboardText.read()) ?? "";
  } catch {
    return "";
  }
}
