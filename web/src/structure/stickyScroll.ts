// Sticky scroll: the first lines of the blocks around the top of the view,
// pinned over the text while it scrolls.

import { syntaxTree } from "@codemirror/language";
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { enclosingBlockLines } from "./blocks";

const depth = 5;

class StickyScroll {
  private readonly header: HTMLElement;
  private shown: number[] = [];
  private hidden = true;
  private frame = 0;

  constructor(private readonly view: EditorView) {
    this.header = document.createElement("div");
    this.header.className = "cm-sticky-scroll";
    this.header.hidden = true;
    this.header.addEventListener("mousedown", (event) => {
      const row = (event.target as HTMLElement).closest<HTMLElement>(".cm-sticky-line");
      if (!row) return;
      event.preventDefault();
      const number = Number(row.dataset.line);
      if (!(number >= 1 && number <= view.state.doc.lines)) return;
      const from = view.state.doc.line(number).from;
      view.dispatch({ selection: { anchor: from }, effects: EditorView.scrollIntoView(from, { y: "start" }) });
      view.focus();
    });
    view.dom.append(this.header);
    view.scrollDOM.addEventListener("scroll", this.schedule, { passive: true });
    this.schedule();
  }

  update(update: ViewUpdate): void {
    if (update.docChanged || update.viewportChanged || update.geometryChanged || syntaxTree(update.state) !== syntaxTree(update.startState)) {
      this.schedule();
    }
  }

  private readonly schedule = () => {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.view.requestMeasure({ key: this, read: (view) => this.read(view), write: (lines, view) => this.write(lines, view) });
    });
  };

  private read(view: EditorView) {
    const scrollTop = view.scrollDOM.scrollTop;
    if (scrollTop <= 0) return null;
    // The height, from the document's top, at the top of the visible area.
    const top = Math.max(0, view.scrollDOM.getBoundingClientRect().top - view.documentTop);
    const first = view.lineBlockAtHeight(top);
    let lines = enclosingBlockLines(view.state, first.from, depth);
    const below = view.lineBlockAtHeight(top + lines.length * view.defaultLineHeight);
    lines = enclosingBlockLines(view.state, below.from, depth);
    const gutter = view.dom.querySelector<HTMLElement>(".cm-gutters");
    return {
      lines,
      left: gutter ? gutter.getBoundingClientRect().width : 0,
      top: view.scrollDOM.offsetTop,
      right: view.scrollDOM.offsetWidth - view.scrollDOM.clientWidth,
    };
  }

  private write(measured: ReturnType<StickyScroll["read"]>, view: EditorView): void {
    if (!measured || measured.lines.length === 0) {
      this.header.hidden = true;
      this.hidden = true;
      return;
    }
    const { lines, left, top, right } = measured;
    Object.assign(this.header.style, { top: `${top}px`, left: `${left}px`, right: `${right}px` });
    const same = !this.hidden && lines.length === this.shown.length && lines.every((l, i) => l === this.shown[i]);
    this.header.hidden = false;
    this.hidden = false;
    if (same) return;
    this.shown = lines;
    this.header.replaceChildren(
      ...lines.map((number) => {
        const line = view.state.doc.line(number);
        const row = document.createElement("div");
        row.className = "cm-sticky-line";
        row.dataset.line = String(number);
        row.title = `Line ${number}`;
        row.style.height = `${view.defaultLineHeight}px`;
        let rendered: Node | null = null;
        try {
          const at = view.domAtPos(line.from).node;
          const element = (at instanceof HTMLElement ? at : at.parentElement)?.closest(".cm-line");
          if (element && element.textContent === line.text) rendered = element.cloneNode(true);
        } catch {
          rendered = null;
        }
        if (rendered) row.append(...Array.from(rendered.childNodes));
        else row.textContent = line.text || " ";
        return row;
      }),
    );
  }

  destroy(): void {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.view.scrollDOM.removeEventListener("scroll", this.schedule);
    this.header.remove();
  }
}

export const stickyScroll = ViewPlugin.fromClass(StickyScroll);
