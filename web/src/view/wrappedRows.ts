// "Count wrapped lines": the line-number gutter numbers every visual row of a
// wrapped pane. Each line's rows are measured by laying its text out in a
// hidden copy of the content box, a few lines per timer tick, and kept as
// running totals from the first line.

import { StateEffect, type Extension } from "@codemirror/state";
import { EditorView, GutterMarker, ViewPlugin, gutter, type BlockInfo, type ViewUpdate } from "@codemirror/view";
import { ContentCopy } from "./contentCopy";
import { rowCount, RowTotals } from "./rowTotals";

/** Lines and text measured in one timer tick. */
const stepLines = 80;
const stepBytes = 256 * 1024;

/** More rows were measured, or the shown band moved: the gutter asks its markers again. */
const rowsMeasured = StateEffect.define<null>();

class RowCounter {
  readonly totals = new RowTotals();
  private layout = "";
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly copy: ContentCopy;
  /** The content's width also changes with the gutter's, after the measure that widened it. */
  private readonly resized: ResizeObserver;
  /** The band of document heights whose rows the markers show. */
  band = { top: 0, bottom: 0 };

  constructor(private readonly view: EditorView) {
    this.copy = new ContentCopy(view);
    this.resized = new ResizeObserver(() => this.schedule());
    this.resized.observe(view.contentDOM);
    this.schedule();
  }

  update(update: ViewUpdate): void {
    // The lines before the first change keep their counts.
    if (update.docChanged) {
      let first = update.state.doc.length;
      update.changes.iterChangedRanges((_fromA, _toA, fromB) => {
        first = Math.min(first, fromB);
      });
      this.totals.keep(update.state.doc.lineAt(first).number - 1);
    }
    if (update.docChanged || update.geometryChanged || update.viewportChanged || update.transactions.some((tr) => tr.reconfigured)) {
      this.schedule();
    }
  }

  destroy(): void {
    this.resized.disconnect();
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.copy.remove();
  }

  /** The heights a screen around the visible part, so a scroll inside a long line still shows its numbers. */
  visibleBand(): { top: number; bottom: number } {
    const scroller = this.view.scrollDOM;
    const top = scroller.scrollTop - this.view.documentPadding.top;
    const height = scroller.clientHeight;
    return { top: top - height, bottom: top + 2 * height };
  }

  /** A scroll that nears the edge of the shown band shows the rows again. */
  scrolled(): void {
    const band = this.visibleBand();
    const height = this.view.scrollDOM.clientHeight;
    if (band.top + height / 2 < this.band.top || band.bottom - height / 2 > this.band.bottom) {
      this.view.dispatch({ effects: rowsMeasured.of(null) });
    }
    this.schedule();
  }

  schedule(): void {
    if (this.timer !== undefined) return;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.step();
    }, 0);
  }

  private step(): void {
    const view = this.view;
    if (!view.dom.isConnected) return;
    const key = this.copy.layoutKey();
    if (key !== this.layout) {
      this.layout = key;
      this.totals.clear();
    }
    const doc = view.state.doc;
    const first = this.totals.measured + 1;
    if (first > doc.lines) return;
    const mirror = this.copy.prepare();
    const rows: HTMLElement[] = [];
    let bytes = 0;
    for (let n = first; n <= doc.lines && rows.length < stepLines && (rows.length === 0 || bytes < stepBytes); n++) {
      const text = doc.line(n).text;
      bytes += text.length;
      // An empty line counts as one character.
      rows.push(this.copy.row(text === "" ? "x" : text));
    }
    mirror.replaceChildren(...rows);
    const lineHeight = view.defaultLineHeight;
    const digitsBefore = this.totals.digits(doc.lines);
    for (const row of rows) this.totals.push(rowCount(row.getBoundingClientRect().height, lineHeight));
    mirror.replaceChildren();
    const shownTo = view.lineBlockAt(view.viewport.to).from;
    const reachedShown = first <= doc.lineAt(shownTo).number;
    if (reachedShown || this.totals.digits(doc.lines) !== digitsBefore || this.totals.measured >= doc.lines) {
      view.dispatch({ effects: rowsMeasured.of(null) });
    }
    if (this.totals.measured < doc.lines) this.schedule();
  }
}

class RowsMarker extends GutterMarker {
  constructor(
    private readonly numbers: readonly string[],
    private readonly skipped: number,
    private readonly lineHeight: number,
  ) {
    super();
  }

  override eq(other: RowsMarker): boolean {
    return other.skipped === this.skipped && other.lineHeight === this.lineHeight && other.numbers.join() === this.numbers.join();
  }

  override toDOM(): Node {
    const box = document.createElement("div");
    box.className = "cm-wrapped-row-numbers";
    box.style.paddingTop = `${this.skipped * this.lineHeight}px`;
    for (const text of this.numbers) {
      const row = document.createElement("div");
      row.textContent = text;
      row.style.height = row.style.lineHeight = `${this.lineHeight}px`;
      box.append(row);
    }
    return box;
  }
}

class WidthMarker extends GutterMarker {
  constructor(readonly digits: number) {
    super();
  }

  override eq(other: WidthMarker): boolean {
    return other.digits === this.digits;
  }

  override toDOM(): Node {
    const box = document.createElement("div");
    box.style.width = `calc(${this.digits}ch + 18px)`;
    return box;
  }
}

const counter = ViewPlugin.fromClass(RowCounter, {
  eventHandlers: {
    scroll() {
      this.scrolled();
    },
  },
});

function markerFor(view: EditorView, block: BlockInfo): GutterMarker | null {
  const rows = view.plugin(counter);
  if (!rows) return null;
  const lineHeight = view.defaultLineHeight;
  const number = view.state.doc.lineAt(block.from).number;
  const before = rows.totals.before(number);
  const count = rows.totals.rowsOf(number);
  if (before === undefined || count === undefined) return new RowsMarker(["…"], 0, lineHeight);
  const band = rows.band;
  const from = Math.max(0, Math.floor((band.top - block.top) / lineHeight));
  const to = Math.min(count, Math.ceil((band.bottom - block.top) / lineHeight));
  const numbers: string[] = [];
  for (let i = from; i < to; i++) numbers.push(String(before + i + 1));
  return new RowsMarker(numbers, from, lineHeight);
}

const measuredUpdate = (update: ViewUpdate) =>
  update.docChanged || update.viewportChanged || update.geometryChanged || update.transactions.some((tr) => tr.reconfigured || tr.effects.some((e) => e.is(rowsMeasured)));

/** The numbering of wrapped rows; it takes the place of the ordinary line numbers. */
export const wrappedRowNumbers: Extension = [
  counter,
  EditorView.editorAttributes.of({ class: "cm-count-wrapped" }),
  gutter({
    class: "cm-lineNumbers cm-wrapped-rows",
    lineMarker(view, block) {
      return markerFor(view, block);
    },
    lineMarkerChange(update) {
      if (!measuredUpdate(update)) return false;
      const rows = update.view.plugin(counter);
      if (rows) rows.band = rows.visibleBand();
      return true;
    },
    initialSpacer: (view) => new WidthMarker(view.plugin(counter)?.totals.digits(view.state.doc.lines) ?? 1),
    updateSpacer(spacer, update) {
      const digits = update.view.plugin(counter)?.totals.digits(update.state.doc.lines) ?? 1;
      return (spacer as WidthMarker).digits === digits ? spacer : new WidthMarker(digits);
    },
  }),
];
