// File › Print: the document or the selected ranges, laid out into page
// boxes and handed to the platform's print dialog.

import type { EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { fileTabDetails } from "../backend/documents";
import { pageSetup, printPage, type PaperSetup } from "../shell/bridge";
import { focusedView } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { fonts } from "../typography/typography";
import { printFont, quotedFamily } from "../typography/fonts";
import { syntaxColouring } from "./colour";
import { parseFormat, usesDate, type FormatContext } from "./formatCodes";
import { buildPrintSection, removePrintSection, type Paper } from "./layout";
import { cutPieces, numberWidth, type PrintRange } from "./pieces";
import { breakCharacter, printSettings, sides, type PrintSettings } from "./settings";

// A4 with GTK's default margins, for a shell that cannot answer.
const fallbackPaper: PaperSetup = { width: 210, height: 297, top: 6.35, right: 6.35, bottom: 6.35, left: 6.35 };

let request = 0;
// The print being handed to the printer; the next one lays out after it.
let running: Promise<unknown> = Promise.resolve();

/** The ranges to print: the non-empty selection ranges, or the whole document. */
export function printRanges(state: EditorState, selection: boolean): PrintRange[] {
  const doc = state.doc;
  const ranges = selection ? state.selection.ranges.filter((r) => !r.empty) : [{ from: 0, to: doc.length }];
  return ranges.map((r) => ({ text: doc.sliceString(r.from, r.to), firstLine: doc.lineAt(r.from).number, from: r.from }));
}

async function printingTime(tab: Tab, chosen: PrintSettings): Promise<Date> {
  const now = new Date();
  if (!tab.path || chosen.dateSource !== "file" || !(usesDate(chosen.header) || usesDate(chosen.footer))) return now;
  try {
    const details = await fileTabDetails(tab.path);
    const modified = details.modified === null ? NaN : details.modified * 1000;
    return Number.isFinite(modified) ? new Date(modified) : now;
  } catch {
    return now;
  }
}

async function paperOf(chosen: PrintSettings): Promise<Paper> {
  let given = fallbackPaper;
  try {
    given = await pageSetup();
  } catch {
    // The fallback paper stands.
  }
  const margins = { top: given.top, right: given.right, bottom: given.bottom, left: given.left };
  for (const side of sides) margins[side] = chosen.margins[side] ?? margins[side];
  return { width: given.width, height: given.height, margins };
}

export const canPrintSelection = (): boolean => {
  const view = focusedView();
  return !!view && !win.active?.hex && view.state.selection.ranges.some((r) => !r.empty);
};

export const canPrint = (): boolean => !!focusedView() && !win.active?.hex;

/** Lays out and prints; a newer request makes a waiting one drop out. */
export async function printDocument(selection: boolean, view: EditorView | null = focusedView()): Promise<void> {
  const tab = win.active;
  if (!view || !tab || tab.hex) throw "Open a document first.";
  const mine = ++request;
  const chosen = printSettings();
  const state = view.state;
  const ranges = printRanges(state, selection);
  if (ranges.length === 0) throw "Select the text to print.";
  const [time, paper] = await Promise.all([printingTime(tab, chosen), paperOf(chosen), running]);
  if (mine !== request) return;
  const font = printFont(fonts());
  const context: FormatContext = { name: tab.name, path: tab.path ?? tab.name, firstLine: state.doc.line(1).text, time };
  const last = ranges[ranges.length - 1]!;
  buildPrintSection({
    paper,
    font,
    fontStack: `${quotedFamily(font.family)}, "DejaVu Sans Mono", monospace`,
    title: tab.name,
    pieces: cutPieces(ranges, chosen.pageBreaks ? breakCharacter(chosen.breakCode) : null),
    wrap: chosen.wrap,
    numberDigits: chosen.lineNumbers ? numberWidth(state.doc.lines) : undefined,
    editorColors: chosen.editorColors,
    header: parseFormat(chosen.header, context),
    footer: parseFormat(chosen.footer, context),
    headerRule: chosen.headerRule,
    footerRule: chosen.footerRule,
    colour: chosen.syntaxHighlighting ? syntaxColouring(state, last.from + last.text.length) : undefined,
  });
  const printed = printPage();
  running = printed.catch(() => undefined);
  try {
    await printed;
  } finally {
    removePrintSection();
  }
}
