// The print section: the printed pieces measured at the page's text width
// and cut into fixed page boxes, each with its header and footer as text
// nodes. Only the print style sheet shows it.

import { el } from "../frame/api";
import type { FontChoice } from "../typography/fonts";
import { boxText, emptyBoxes, type BoxName, type Boxes } from "./formatCodes";
import type { Piece } from "./pieces";
import type { Side } from "./settings";

export interface Paper {
  width: number;
  height: number;
  margins: Record<Side, number>;
}

export interface SectionLayout {
  paper: Paper;
  font: FontChoice;
  fontStack: string;
  title: string;
  pieces: readonly Piece[];
  wrap: boolean;
  /** Digits of the number column; undefined prints no line numbers. */
  numberDigits?: number;
  editorColors: boolean;
  header: Boxes;
  footer: Boxes;
  headerRule: boolean;
  footerRule: boolean;
  /** The coloured nodes of one line's text (syntax colouring), or undefined for plain text. */
  colour?: (from: number, text: string) => Node[];
}

export const sectionId = "print-section";
const pxPerMm = 96 / 25.4;
// Page boxes stay a little short of the paper so rounding never spills onto another sheet.
const slackMm = 0.5;

const mm = (value: number) => `${value}mm`;

function lineRow(layout: SectionLayout, number: number, text: string, from: number): HTMLElement {
  const plain = layout.numberDigits === undefined;
  const content = el(plain ? "div" : "span", { className: plain ? "print-text print-line" : "print-text" });
  if (layout.colour && text !== "") content.append(...layout.colour(from, text));
  else content.textContent = text;
  if (plain) return content;
  const row = el("div", { className: "print-line numbered" });
  row.append(el("span", { className: "print-number", text: String(number) }), content);
  return row;
}

function boxesRow(boxes: Boxes, rule: boolean, edge: "header" | "footer", page: number, total: number): HTMLElement | null {
  if (emptyBoxes(boxes) && !rule) return null;
  const row = el("div", { className: `print-${edge}${rule ? " ruled" : ""}` });
  for (const name of ["left", "center", "right"] as BoxName[]) {
    const box = el("div", { className: `print-box ${name}` });
    box.textContent = boxText(boxes[name], page, total);
    row.append(box);
  }
  return row;
}

function pageRule(paper: Paper): HTMLStyleElement {
  const style = document.createElement("style");
  style.id = `${sectionId}-page`;
  style.textContent = `@page { size: ${paper.width}mm ${paper.height}mm; margin: 0; }`;
  return style;
}

export function removePrintSection(): void {
  document.getElementById(sectionId)?.remove();
  document.getElementById(`${sectionId}-page`)?.remove();
}

/** Builds the section (replacing an earlier one), cut into pages; answers the page count. */
export function buildPrintSection(layout: SectionLayout): { section: HTMLElement; pages: number } {
  removePrintSection();
  const { paper } = layout;
  const section = el("div", { id: sectionId, className: layout.wrap ? "print-wrap" : "print-clip" });
  if (layout.editorColors) section.classList.add("print-editor-colors");
  const textWidth = paper.width - paper.margins.left - paper.margins.right;
  const set = (name: string, value: string) => section.style.setProperty(name, value);
  set("--print-font-family", layout.fontStack);
  set("--print-font-size", `${layout.font.size}pt`);
  set("--print-font-weight", layout.font.weight);
  set("--print-number-width", `${layout.numberDigits ?? 0}ch`);
  set("--print-page-width", mm(paper.width));
  set("--print-page-height", mm(paper.height - slackMm));
  set("--print-text-width", mm(textWidth));
  for (const side of ["top", "right", "bottom", "left"] as Side[]) set(`--print-margin-${side}`, mm(paper.margins[side]));
  document.head.append(pageRule(paper));
  document.body.append(section);

  // Rows of printable ASCII that surely fit one line take the height of a
  // sample row; only the others are laid out and measured at the text width.
  const measure = el("div", { className: "print-measure" });
  const title = el("div", { className: "print-title", text: layout.title });
  const sample = lineRow(layout, 1, "0", 0);
  const glyphs = el("span", { className: "print-glyphs" });
  const ascii = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i));
  for (const c of ascii) glyphs.append(el("span", { text: c }));
  measure.append(title, sample, glyphs);
  section.append(measure);
  const widest = Math.max(...[...glyphs.children].map((g) => g.getBoundingClientRect().width));
  const numberColumn = layout.numberDigits === undefined ? 0 : (layout.numberDigits + 1) * widest;
  const room = textWidth * pxPerMm - numberColumn - 1;
  const fitsOneLine = (text: string) => /^[\x20-\x7e]*$/.test(text) && (!layout.wrap || text.length * widest <= room);
  const titleHeight = title.getBoundingClientRect().height;
  const rowHeight = sample.getBoundingClientRect().height;
  glyphs.remove();
  sample.remove();
  const measured: Array<{ row: HTMLElement; p: number; i: number }> = [];
  const heights: number[][] = [];
  const rows: HTMLElement[][] = layout.pieces.map((piece, p) => {
    let from = piece.from;
    heights.push([]);
    return piece.lines.map((text, i) => {
      const row = lineRow(layout, piece.firstLine + i, text, from);
      from += text.length + 1;
      heights[p]!.push(rowHeight);
      if (!fitsOneLine(text)) {
        measure.append(row);
        measured.push({ row, p, i });
      }
      return row;
    });
  });
  for (const { row, p, i } of measured) heights[p]![i] = row.getBoundingClientRect().height;
  const available = (paper.height - slackMm - paper.margins.top - paper.margins.bottom) * pxPerMm;

  const bodies: HTMLElement[] = [];
  let used = 0;
  let body: HTMLElement | undefined;
  const newPage = () => {
    body = el("div", { className: "print-body" });
    bodies.push(body);
    used = 0;
  };
  rows.forEach((piece, p) => {
    newPage();
    if (p === 0) {
      body!.append(title);
      used = titleHeight;
    }
    piece.forEach((row, i) => {
      const height = heights[p]![i]!;
      if (used + height > available && body!.childElementCount > 0) newPage();
      body!.append(row);
      used += height;
    });
  });
  if (bodies.length === 0) {
    newPage();
    body!.append(title);
  }
  measure.remove();

  const total = bodies.length;
  bodies.forEach((pageBody, index) => {
    const page = el("div", { className: "print-page" });
    const header = boxesRow(layout.header, layout.headerRule, "header", index + 1, total);
    const footer = boxesRow(layout.footer, layout.footerRule, "footer", index + 1, total);
    if (header) page.append(header);
    page.append(pageBody);
    if (footer) page.append(footer);
    section.append(page);
  });
  return { section, pages: total };
}
