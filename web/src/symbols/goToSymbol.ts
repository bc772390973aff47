// Search › Go to symbol… and View › Panels › Copy document symbols over the
// active document.

import type { EditorView } from "@codemirror/view";
import { writeClipboard } from "../documents/clipboards";
import { contributions } from "../contributions";
import { failureText, showMessage } from "../frame/api";
import { listPicker } from "../tabs/points";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { extensionOf, scanDocument, symbolRulesText } from "./client";
import type { ScanResult } from "./scan";

const noSymbols = "No symbols found in this document.";

/** Scans the focused text; nothing when the view, tab, text or rules changed meanwhile. */
async function scanActive(): Promise<{ view: EditorView; result: ScanResult; still: () => boolean } | undefined> {
  const view = focusedView();
  const tab = win.active;
  if (!view || !tab) return undefined;
  const text = view.state.doc;
  const rules = symbolRulesText();
  let result: ScanResult;
  try {
    result = await scanDocument(text.toString(), extensionOf(tab.name));
  } catch (error) {
    showMessage(failureText(error));
    return undefined;
  }
  const still = () => focusedView() === view && win.active === tab && view.state.doc === text && symbolRulesText() === rules;
  return still() ? { view, result, still } : undefined;
}

export async function goToSymbol(): Promise<void> {
  const scanned = await scanActive();
  if (!scanned) return;
  const { view, result, still } = scanned;
  if (result.symbols.length === 0) {
    showMessage(noSymbols);
    return;
  }
  const pick = contributions.last(listPicker);
  if (!pick) throw "The list picker is not available in this build.";
  const title = result.truncated ? "Go to symbol · partial results" : "Go to symbol";
  const chosen = await pick(
    title,
    result.symbols.map((s) => ({ label: s.name, detail: [s.group, `Line ${s.number}`].filter((p) => p).join(" · ") })),
  );
  const symbol = chosen === undefined ? undefined : result.symbols[chosen];
  if (!symbol || !still()) return;
  view.dispatch({ selection: { anchor: Math.min(symbol.position, view.state.doc.length) }, scrollIntoView: true });
  view.focus();
}

/** One line a symbol, its name and line number joined by a tab; lines joined by CR LF. */
export function symbolListText(result: ScanResult): string {
  return result.symbols.map((s) => `${s.name}\t${s.number}`).join("\r\n");
}

export async function copyDocumentSymbols(): Promise<void> {
  const scanned = await scanActive();
  if (!scanned) return;
  const { result } = scanned;
  if (result.symbols.length === 0) {
    showMessage(noSymbols);
    return;
  }
  await writeClipboard(symbolListText(result));
  showMessage(`Copied ${result.symbols.length} symbols.${result.truncated ? " The list contains partial results." : ""}`);
}
