// The visual column aids of an editor: the active group's marker lines, the
// frozen overlay that repeats the first columns while scrolled sideways, and
// the horizontal character ruler.

import type { Extension } from "@codemirror/state";
import { Direction, EditorView, showPanel, ViewPlugin, type PluginValue, type ViewUpdate } from "@codemirror/view";
import { rulerTick } from "./markerSettings";

export { firstEnabledMarkerColumn } from "./markerSettings";

/** The text's left padding inside the content, in pixels. */
const textPadding = 6;

/** The width of one character cell: a tenth of ten zeros as drawn, plus the letter spacing. */
export function cellWidth(view: EditorView): number {
  const probe = document.createElement("span");
  probe.textContent = "0000000000";
  probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre";
  view.contentDOM.append(probe);
  const width = probe.getBoundingClientRect().width / 10;
  const spacing = parseFloat(getComputedStyle(view.contentDOM).letterSpacing) || 0;
  probe.remove();
  return (width || view.defaultCharacterWidth) + spacing;
}

/** Where the content's text starts, from the scroller's left edge, in pixels. */
const contentLeft = (view: EditorView) => view.contentDOM.getBoundingClientRect().left - view.scrollDOM.getBoundingClientRect().left + view.scrollDOM.scrollLeft;

/** Vertical lines just after each column, over the whole editor area. */
function markerLines(columns: readonly number[]): Extension {
  return [EditorView.editorAttributes.of({ class: "has-column-ruler" }), markerPlugin(columns)];
}

function markerPlugin(columns: readonly number[]): Extension {
  return ViewPlugin.fromClass(
    class implements PluginValue {
      readonly box = document.createElement("div");
      constructor(readonly view: EditorView) {
        this.box.className = "brightquill-column-markers";
        this.box.setAttribute("aria-hidden", "true");
        view.scrollDOM.append(this.box);
        this.draw();
      }
      update(update: ViewUpdate) {
        if (update.geometryChanged || update.viewportChanged) this.draw();
      }
      draw() {
        this.view.requestMeasure({
          read: (view) => ({ left: contentLeft(view), width: cellWidth(view), height: Math.max(view.contentHeight, view.scrollDOM.clientHeight) }),
          write: ({ left, width, height }) => {
            this.box.replaceChildren(
              ...columns.map((column) => {
                const line = document.createElement("div");
                line.className = "brightquill-column-marker";
                line.style.left = `${left + textPadding + column * width}px`;
                line.style.height = `${height}px`;
                return line;
              }),
            );
          },
        });
      }
      destroy() {
        this.box.remove();
      }
    },
  );
}

/** The overlay on the left of the text repeating the first `columns` cells of every visible line. */
function frozenOverlay(columns: number): Extension {
  return ViewPlugin.fromClass(
    class implements PluginValue {
      readonly box = document.createElement("div");
      scrolled = false;
      constructor(readonly view: EditorView) {
        this.box.className = "brightquill-frozen-columns";
        this.box.setAttribute("aria-hidden", "true");
        this.box.hidden = true;
        this.box.addEventListener("mousedown", (event) => {
          event.preventDefault();
          view.scrollDOM.scrollLeft = 0;
        });
        view.dom.append(this.box);
        view.scrollDOM.addEventListener("scroll", this.onScroll);
        this.draw();
      }
      onScroll = () => this.draw();
      update(update: ViewUpdate) {
        if (update.selectionSet && this.view.scrollDOM.scrollLeft > 0) {
          const head = update.state.selection.main.head;
          const line = update.state.doc.lineAt(head);
          const column = countCells(line.text.slice(0, head - line.from), update.state.tabSize);
          if (column < columns) this.view.scrollDOM.scrollLeft = 0;
        }
        if (update.docChanged || update.viewportChanged || update.geometryChanged || update.selectionSet) this.draw();
      }
      draw() {
        this.view.requestMeasure({
          read: (view) => {
            const scroller = view.scrollDOM;
            const shown = scroller.scrollLeft > 0 && !view.lineWrapping && view.textDirection === Direction.LTR;
            const width = cellWidth(view);
            const origin = view.dom.getBoundingClientRect();
            const scrollerBox = scroller.getBoundingClientRect();
            const content = view.contentDOM.getBoundingClientRect();
            const gutters = view.dom.querySelector(".cm-gutters")?.getBoundingClientRect();
            const textLeft = Math.max(gutters ? gutters.right : scrollerBox.left, scrollerBox.left) - origin.left;
            const visible = scroller.clientWidth - (textLeft - (scrollerBox.left - origin.left));
            const limit = Math.min(textPadding + columns * width, visible - 2 * width);
            const lines = shown
              ? view.visibleRanges.flatMap(({ from, to }) => {
                  const out: Array<{ dom: HTMLElement; top: number }> = [];
                  for (let pos = from; pos <= to; ) {
                    const line = view.state.doc.lineAt(pos);
                    const found = view.domAtPos(line.from).node;
                    const element = (found instanceof HTMLElement ? found : found.parentElement)?.closest(".cm-line");
                    if (element instanceof HTMLElement) out.push({ dom: element, top: element.getBoundingClientRect().top - origin.top });
                    pos = line.to + 1;
                  }
                  return out;
                })
              : [];
            return { shown: shown && limit > 0, left: textLeft, limit, top: scrollerBox.top - origin.top, height: scroller.clientHeight, contentShift: content.left, lines };
          },
          write: (m) => {
            this.box.hidden = !m.shown;
            if (!m.shown) {
              this.box.replaceChildren();
              return;
            }
            this.box.style.left = `${m.left}px`;
            this.box.style.top = `${m.top}px`;
            this.box.style.width = `${m.limit}px`;
            this.box.style.height = `${m.height}px`;
            this.box.replaceChildren(
              ...m.lines.map(({ dom, top }) => {
                const copy = dom.cloneNode(true) as HTMLElement;
                copy.style.position = "absolute";
                copy.style.top = `${top - m.top}px`;
                copy.style.left = "0";
                copy.style.width = "max-content";
                return copy;
              }),
            );
          },
        });
      }
      destroy() {
        this.view.scrollDOM.removeEventListener("scroll", this.onScroll);
        this.box.remove();
      }
    },
  );
}

function countCells(text: string, tab: number): number {
  let n = 0;
  for (const ch of text) n += ch === "\t" ? tab - (n % tab) : 1;
  return n;
}

/** The strip above the text: one tick per cell of the visible width, following horizontal scrolling. */
function ruler(fromOne: boolean, frozen: number): Extension {
  return showPanel.of((view) => {
    const dom = document.createElement("div");
    dom.className = "brightquill-ruler";
    dom.setAttribute("aria-hidden", "true");
    const draw = () =>
      view.requestMeasure({
        read: (v) => ({
          width: cellWidth(v),
          scroll: v.scrollDOM.scrollLeft,
          left: v.contentDOM.getBoundingClientRect().left - v.dom.getBoundingClientRect().left + v.scrollDOM.scrollLeft,
          visible: v.scrollDOM.clientWidth,
          rtl: v.textDirection === Direction.RTL,
        }),
        write: (m) => {
          const ticks: HTMLElement[] = [];
          const start = textPadding + m.left - m.scroll;
          const first = Math.max(0, Math.floor((m.scroll - m.left - textPadding) / m.width));
          const count = Math.ceil(m.visible / m.width) + 2;
          const tick = (k: number, x: number, fixed: boolean) => {
            const t = rulerTick(k, fromOne);
            const mark = document.createElement("span");
            mark.className = `brightquill-ruler-tick ${t.size}${fixed ? " frozen" : ""}`;
            mark.style[m.rtl ? "right" : "left"] = `${x}px`;
            if (t.label !== undefined) mark.dataset.label = t.label;
            return mark;
          };
          for (let k = first; k < first + count; k++) ticks.push(tick(k, start + k * m.width, false));
          if (frozen > 0 && m.scroll > 0) {
            const strip = document.createElement("div");
            strip.className = "brightquill-ruler-frozen";
            strip.style.left = `${m.left}px`;
            strip.style.width = `${textPadding + frozen * m.width}px`;
            for (let k = 0; k < frozen; k++) strip.append(tick(k, textPadding + k * m.width, true));
            ticks.push(strip);
          }
          dom.replaceChildren(...ticks);
        },
      });
    const onScroll = () => draw();
    view.scrollDOM.addEventListener("scroll", onScroll);
    return {
      dom,
      top: true,
      mount: draw,
      update: (update) => {
        if (update.geometryChanged || update.viewportChanged) draw();
      },
      destroy: () => view.scrollDOM.removeEventListener("scroll", onScroll),
    };
  });
}

export interface ColumnAids {
  markers: readonly number[];
  frozen: number;
  ruler: boolean;
  fromOne: boolean;
}

/** The editor extension for the aids as they are set now. */
export function columnAids(aids: ColumnAids): Extension {
  return [
    aids.markers.length > 0 ? markerLines(aids.markers) : [],
    aids.frozen > 0 ? frozenOverlay(aids.frozen) : [],
    aids.ruler ? ruler(aids.fromOne, aids.frozen) : [],
  ];
}
