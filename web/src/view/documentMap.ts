// The document map: a canvas beside the focused pane, drawn once per
// animation frame from a few sample lines, with a draggable visible box.

import { foldedRanges, foldState } from "@codemirror/language";
import { EditorSelection } from "@codemirror/state";
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { toggleLabel } from "../commands/menuItem";
import { bookmarkedLines, changeBookmarks } from "../bookmarks/state";
import { showPopupMenu, type PopupEntry } from "../frame/api";
import { settings } from "../settings/store";
import { focusedView } from "../tabs/render";
import { win } from "../tabs/window";
import { featureInEffect } from "./modes";
import { lineAtFraction, lineY, mapRange, nextZoom, sampleFontSize, sampleLine, sampleRows, visibleBox, type MapRange } from "./mapGeometry";
import { general, mode } from "./options";

interface Drag {
  range: MapRange;
  offset: number;
  startY: number;
  moved: boolean;
  pointer: number;
}

let frame = 0;
let drag: Drag | undefined;
let lastRange: MapRange | undefined;

const section = () => document.getElementById("document-map");
const canvas = () => document.getElementById("document-map-canvas") as HTMLCanvasElement | null;

export const mapInEffect = (): boolean => featureInEffect("panel", mode(), general().documentMap);
/** The map is on screen. */
export const mapShown = (): boolean => section()?.hidden === false;

/** Shows or hides the map and draws it on the next frame. */
export function refreshMap(): void {
  const shown = mapInEffect() && win.panes.length > 0 && focusedView() !== null;
  const box = section();
  if (box && box.hidden === shown) {
    box.hidden = !shown;
    for (const pane of win.panes) pane.requestMeasure();
  }
  if (shown) requestDraw();
}

export function requestDraw(): void {
  if (frame !== 0) return;
  frame = requestAnimationFrame(() => {
    frame = 0;
    draw();
  });
}

function visibleLines(view: EditorView): { first: number; last: number } {
  const scroller = view.scrollDOM;
  const top = Math.max(0, scroller.getBoundingClientRect().top - view.documentTop);
  const doc = view.state.doc;
  const first = doc.lineAt(view.lineBlockAtHeight(top).from).number;
  const last = doc.lineAt(view.lineBlockAtHeight(top + scroller.clientHeight - 1).to).number;
  return { first, last: Math.max(first, last) };
}

function color(name: string, fallback: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

function draw(): void {
  const view = focusedView();
  const target = canvas();
  if (!view || !target || section()?.hidden) return;
  const g = general();
  const doc = view.state.doc;
  const lines = doc.lines;
  const { first: firstVisible, last: lastVisible } = visibleLines(view);
  const range = drag?.range ?? mapRange(lines, g.documentMapZoom, firstVisible, lastVisible);
  lastRange = range;
  const width = target.clientWidth;
  const height = target.clientHeight;
  const ratio = Math.min(3, window.devicePixelRatio || 1);
  if (target.width !== Math.round(width * ratio) || target.height !== Math.round(height * ratio)) {
    target.width = Math.round(width * ratio);
    target.height = Math.round(height * ratio);
  }
  const context = target.getContext("2d");
  if (!context) return;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  const text = color("--text", "#ddd");
  const accent = color("--accent", "#6ce3d5");
  const rows = sampleRows(range.count, height);
  const tabSize = view.state.tabSize;
  context.font = `${sampleFontSize(height, rows)}px Consolas, monospace`;
  context.fillStyle = text;
  context.globalAlpha = 0.7;
  context.textBaseline = "top";
  const tabs = " ".repeat(tabSize);
  for (let row = 0; row < rows; row++) {
    const n = sampleLine(range, rows, row);
    const sample = doc.line(n).text.slice(0, 96).replaceAll("\t", tabs);
    context.fillText(sample, 9, lineY(range, n, height), Math.max(0, width - 12));
  }
  context.globalAlpha = 1;
  const last = range.first + range.count - 1;
  const mark = (line: number, x: number, w: number) => {
    if (line >= range.first && line <= last) context.fillRect(x, lineY(range, line, height), w, 2);
  };
  if (g.documentMapActiveLine) {
    context.fillStyle = accent;
    mark(doc.lineAt(view.state.selection.main.head).number, 8, width - 8);
  }
  if (g.documentMapBookmarks) {
    context.fillStyle = accent;
    for (const start of bookmarkedLines(view.state)) if (start <= doc.length) mark(doc.lineAt(start).number, 2, 3);
  }
  if (g.documentMapFolds) {
    context.fillStyle = color("--syntax-number", "#f5bd85");
    const folds = foldedRanges(view.state).iter();
    for (; folds.value; folds.next()) mark(doc.lineAt(folds.from).number, 6, 2);
  }
  const visible = visibleBox(range, firstVisible, lastVisible, height);
  context.fillStyle = accent;
  context.globalAlpha = 0.17;
  context.fillRect(0, visible.top, width, visible.bottom - visible.top);
  context.globalAlpha = 0.8;
  context.strokeStyle = accent;
  context.strokeRect(0.5, visible.top + 0.5, width - 1, Math.max(0, visible.bottom - visible.top - 1));
  context.globalAlpha = 1;
  target.setAttribute("aria-valuemax", String(lines));
  target.setAttribute("aria-valuenow", String(firstVisible));
  target.setAttribute("aria-valuetext", `Lines ${firstVisible} through ${lastVisible} of ${lines}`);
}

/** Scrolls the pane so `line` (held within the document) is at its top. */
function scrollToLine(view: EditorView, line: number, moveCaret: boolean): void {
  const doc = view.state.doc;
  const target = doc.line(Math.max(1, Math.min(doc.lines, line)));
  view.dispatch({
    effects: EditorView.scrollIntoView(target.from, { y: "start", yMargin: 0 }),
    ...(moveCaret ? { selection: EditorSelection.cursor(target.from) } : {}),
  });
  requestDraw();
}

function pressedLine(target: HTMLCanvasElement, clientY: number, range: MapRange): number {
  const box = target.getBoundingClientRect();
  return lineAtFraction(range, (clientY - box.top) / box.height);
}

function onPointerDown(event: PointerEvent): void {
  const view = focusedView();
  const target = canvas();
  if (event.button !== 0 || !view || !target || !lastRange) return;
  event.preventDefault();
  const range = lastRange;
  const line = pressedLine(target, event.clientY, range);
  const { first, last } = visibleLines(view);
  const moveCaret = general().documentMapMoveCaret;
  if (line >= first && line <= last) {
    target.setPointerCapture(event.pointerId);
    drag = { range, offset: line - first, startY: event.clientY, moved: false, pointer: event.pointerId };
    return;
  }
  const half = Math.floor((last - first + 1) / 2);
  scrollToLine(view, line - half, false);
  if (moveCaret) view.dispatch({ selection: EditorSelection.cursor(view.state.doc.line(line).from) });
}

function onPointerMove(event: PointerEvent): void {
  const view = focusedView();
  const target = canvas();
  if (!drag || !view || !target || event.pointerId !== drag.pointer) return;
  if (!drag.moved && Math.abs(event.clientY - drag.startY) < 2) return;
  drag.moved = true;
  scrollToLine(view, pressedLine(target, event.clientY, drag.range) - drag.offset, false);
}

function onPointerUp(event: PointerEvent): void {
  const view = focusedView();
  const target = canvas();
  const ended = drag;
  if (!ended || event.pointerId !== ended.pointer) return;
  drag = undefined;
  target?.releasePointerCapture(event.pointerId);
  if (view && target && !ended.moved && general().documentMapMoveCaret) {
    const line = pressedLine(target, event.clientY, ended.range);
    view.dispatch({ selection: EditorSelection.cursor(view.state.doc.line(line).from) });
  }
  requestDraw();
}

function onKey(event: KeyboardEvent): void {
  const view = focusedView();
  if (!view) return;
  const { first, last } = visibleLines(view);
  const page = last - first + 1;
  const lines = view.state.doc.lines;
  const targets: Record<string, number> = {
    ArrowUp: first - 1, ArrowDown: first + 1, PageUp: first - page, PageDown: first + page, Home: 1, End: lines,
  };
  const line = targets[event.key];
  if (line === undefined) return;
  event.preventDefault();
  const held = Math.max(1, Math.min(lines, line));
  scrollToLine(view, held, general().documentMapMoveCaret);
}

const optionFlags: Array<[string, string, () => boolean]> = [
  ["Show active line", "document-map-active-line", () => general().documentMapActiveLine],
  ["Show bookmarks", "document-map-bookmarks", () => general().documentMapBookmarks],
  ["Show folds", "document-map-folds", () => general().documentMapFolds],
  ["Move caret when clicking", "document-map-move-caret", () => general().documentMapMoveCaret],
];

export interface MapOption {
  label: string;
  checked?: boolean;
  enabled: boolean;
  action: () => void;
}

/** The options of the map, for its context menu and View › Panels. */
export function mapOptions(): MapOption[] {
  const zoom = general().documentMapZoom;
  const setZoom = (step: 1 | -1) => () => {
    settings().setText("document-map-zoom", String(nextZoom(zoom, step)));
    requestDraw();
  };
  return [
    { label: "Zoom in on document map", enabled: zoom < 16, action: setZoom(1) },
    { label: "Zoom out on document map", enabled: zoom > 1, action: setZoom(-1) },
    ...optionFlags.map(([label, key, on]) => ({
      label,
      checked: on(),
      enabled: true,
      action: () => {
        settings().setFlag(key, !on());
        requestDraw();
      },
    })),
  ];
}

export function toggleMap(): void {
  settings().setFlag("document-map", !general().documentMap);
  refreshMap();
}

function contextMenu(event: MouseEvent): void {
  event.preventDefault();
  const target = canvas();
  if (!target) return;
  const entries: PopupEntry[] = mapOptions().map((option) => ({
    label: option.checked === undefined ? option.label : toggleLabel(option.checked, option.label),
    enabled: () => option.enabled,
    action: option.action,
  }));
  entries.push(null, { label: "Close document map", action: () => toggleMap() });
  showPopupMenu(event, target, entries, { label: "Document map options", placement: "pointer" });
}

/** Wires the map's canvas once the frame exists. */
export function wireMap(): void {
  const target = canvas();
  if (!target) return;
  target.setAttribute("role", "slider");
  target.setAttribute("aria-label", "Document map");
  target.setAttribute("aria-orientation", "vertical");
  target.setAttribute("aria-valuemin", "1");
  target.tabIndex = 0;
  target.addEventListener("pointerdown", onPointerDown);
  target.addEventListener("pointermove", onPointerMove);
  target.addEventListener("pointerup", onPointerUp);
  target.addEventListener("pointercancel", onPointerUp);
  target.addEventListener("keydown", onKey);
  target.addEventListener("contextmenu", contextMenu);
  new ResizeObserver(() => requestDraw()).observe(target);
}

const bookmarksChanged = (update: ViewUpdate) => update.transactions.some((tr) => tr.effects.some((e) => e.is(changeBookmarks)));
const foldsChanged = (update: ViewUpdate) => update.startState.field(foldState, false) !== update.state.field(foldState, false);

/** Every pane asks for a draw on scrolls and on changes of document, selection, viewport and bookmarks, while the map is shown. */
export const mapRequests = [
  ViewPlugin.define(() => ({
    update: (update) => {
      if (!mapShown()) return;
      if (update.docChanged || update.selectionSet || update.viewportChanged || update.geometryChanged || bookmarksChanged(update) || foldsChanged(update)) requestDraw();
    },
  })),
  EditorView.domEventHandlers({
    scroll: () => {
      if (mapShown()) requestDraw();
    },
  }),
];
