// The breadcrumb bar above the text: the file's path, then the blocks that
// enclose the caret; the file crumb opens Go to symbol, a block crumb jumps
// to its first line.

import { showPanel, type EditorView, type Panel, type ViewUpdate } from "@codemirror/view";
import { crumbLabel, enclosingBlockLines, startsBlock } from "./blocks";

export interface CrumbSource {
  /** The active tab's path, a remote tab's address or none (an untitled tab). */
  path(): string | undefined;
  pickSymbol(): unknown;
}

/** Path crumbs: a leading "scheme://host" is one crumb, the rest splits at "/" (a "\" is part of a name here). */
export function pathCrumbs(path: string): string[] {
  const scheme = /^[A-Za-z]+:\/\/[^/]*/.exec(path);
  const rest = scheme ? path.slice(scheme[0].length) : path;
  const parts = rest.split("/").filter((p) => p !== "");
  return scheme ? [scheme[0], ...parts] : parts;
}

function crumbBar(view: EditorView, source: CrumbSource): Panel {
  const dom = document.createElement("nav");
  dom.className = "cm-breadcrumbs";
  dom.setAttribute("aria-label", "Breadcrumbs");
  dom.addEventListener("mousedown", (event) => event.preventDefault());
  let shownKey = "";
  let frame = 0;

  const separator = () => {
    const s = document.createElement("span");
    s.className = "cm-crumb-separator";
    s.setAttribute("aria-hidden", "true");
    s.textContent = "›";
    return s;
  };

  const draw = () => {
    frame = 0;
    const state = view.state;
    const path = source.path();
    const head = state.selection.main.head;
    const caretLine = state.doc.lineAt(head).number;
    const lines = enclosingBlockLines(state, head, 8);
    if (startsBlock(state, caretLine) && !lines.includes(caretLine)) lines.push(caretLine);
    const blocks = lines.slice(-8).map((number) => {
      const text = state.doc.line(number).text;
      return { number, text, label: crumbLabel(text) };
    });
    const key = JSON.stringify([path ?? null, blocks.map((b) => [b.number, b.label, b.text.trim().slice(0, 200)])]);
    if (key === shownKey) return;
    shownKey = key;
    const crumbs: HTMLElement[] = [];
    const parts = path === undefined ? ["Untitled"] : pathCrumbs(path);
    parts.forEach((part, index) => {
      if (index < parts.length - 1) {
        const folder = document.createElement("span");
        folder.className = "cm-crumb cm-crumb-folder";
        folder.textContent = part;
        folder.title = parts.slice(0, index + 1).join("/");
        crumbs.push(folder);
        return;
      }
      const file = document.createElement("button");
      file.type = "button";
      file.className = "cm-crumb cm-crumb-file";
      file.textContent = part;
      file.title = "Go to symbol…";
      file.addEventListener("click", () => void source.pickSymbol());
      crumbs.push(file);
    });
    for (const block of blocks) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "cm-crumb cm-crumb-block";
      button.textContent = block.label;
      button.title = `Line ${block.number}: ${block.text.trim().slice(0, 200)}`;
      button.addEventListener("click", () => {
        if (block.number > view.state.doc.lines) return;
        const line = view.state.doc.line(block.number);
        const anchor = line.from + (/^\s*/.exec(line.text)?.[0].length ?? 0);
        view.dispatch({ selection: { anchor }, scrollIntoView: true });
        view.focus();
      });
      crumbs.push(button);
    }
    crumbs[crumbs.length - 1]?.classList.add("cm-crumb-last");
    dom.replaceChildren(...crumbs.flatMap((crumb, index) => (index === 0 ? [crumb] : [separator(), crumb])));
  };

  const schedule = () => {
    if (!frame) frame = requestAnimationFrame(draw);
  };
  draw();
  return {
    dom,
    top: true,
    update(update: ViewUpdate) {
      if (update.docChanged || update.selectionSet || update.focusChanged || update.transactions.some((tr) => tr.reconfigured)) schedule();
    },
    destroy() {
      if (frame) cancelAnimationFrame(frame);
    },
  };
}

export function breadcrumbBar(source: CrumbSource) {
  return showPanel.of((view) => crumbBar(view, source));
}
