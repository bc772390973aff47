// The colour tooltip: resting the pointer on a colour in the text shows a
// swatch, the colour text and "Edit color"; Ctrl+click on the swatch or the
// colour opens the colour dialog, whose value replaces the colour text.

import { syntaxTree } from "@codemirror/language";
import type { EditorState, Extension } from "@codemirror/state";
import { EditorView, hoverTooltip } from "@codemirror/view";
import { runCommand } from "../frame/api";
import { toolTransaction } from "../textTools/apply";
import { openColorDialog } from "./colorDialog";
import { recogniseColour, recogniseOwn } from "./colours";

const reach = 512;

export interface FoundColour {
  from: number;
  to: number;
  text: string;
}

const functionStart = /\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color-mix|color)\(/gi;
const ownForms = /#[0-9a-f]{3,8}\b|\brgb\(\s*0x[0-9a-f]{1,2}\s*,\s*0x[0-9a-f]{1,2}\s*,\s*0x[0-9a-f]{1,2}\s*\)|\b0x[0-9a-f]{1,6}\b|\b\d{1,8}\b/gi;
const colourNodes = new Set(["ValueName", "ColorLiteral", "AttributeValue", "String"]);

function inComment(state: EditorState, pos: number): boolean {
  for (let node: ReturnType<ReturnType<typeof syntaxTree>["resolveInner"]> | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (/comment/i.test(node.name)) return true;
  }
  return false;
}

/** The end of a function call's closing parenthesis within the reach, or undefined. */
function closing(text: string, open: number): number | undefined {
  let depth = 0;
  for (let i = open; i < text.length && i - open <= reach; i++) {
    if (text[i] === "(") depth++;
    else if (text[i] === ")" && --depth === 0) return i + 1;
  }
  return undefined;
}

/** The colour under a position: searched within 512 characters on both sides, in the same line. */
export function colourAt(state: EditorState, pos: number): FoundColour | undefined {
  const line = state.doc.lineAt(pos);
  const start = Math.max(line.from, pos - reach);
  const end = Math.min(line.to, pos + reach);
  const text = state.sliceDoc(start, end);
  const at = pos - start;
  const candidates: FoundColour[] = [];
  for (const match of text.matchAll(functionStart)) {
    const close = closing(text, match.index + match[0].length - 1);
    if (close !== undefined) candidates.push({ from: start + match.index, to: start + close, text: text.slice(match.index, close) });
  }
  for (const match of text.matchAll(ownForms)) candidates.push({ from: start + match.index, to: start + match.index + match[0].length, text: match[0] });
  for (const found of candidates) {
    if (found.from > pos || found.to < pos || inComment(state, found.from)) continue;
    if (recogniseColour(found.text)) return found;
  }
  // A bare name counts where the syntax tree marks a value, a colour or a string of just that name.
  const node = syntaxTree(state).resolveInner(pos, at === 0 ? 1 : -1);
  if (!colourNodes.has(node.name)) return undefined;
  const nodeText = state.sliceDoc(node.from, node.to);
  const name = /^(["']?)([a-z]+)\1$/i.exec(nodeText);
  if (!name || recogniseOwn(name[2]!) || !recogniseColour(name[2]!)) return undefined;
  const from = node.from + name[1]!.length;
  return { from, to: from + name[2]!.length, text: name[2]! };
}

/** Opens the colour dialog for the colour; a different result replaces it as one undo step. */
export async function editColour(view: EditorView, found: FoundColour): Promise<void> {
  const doc = view.state.doc;
  const value = await openColorDialog(found.text);
  if (value === undefined || value === found.text) return;
  if (view.state.doc !== doc) throw "The document changed while the dialog was open. Try again.";
  view.dispatch(toolTransaction({ changes: { from: found.from, to: found.to, insert: value } }));
  view.focus();
}

function tooltipDom(view: EditorView, found: FoundColour): HTMLElement {
  const dom = document.createElement("div");
  dom.className = "cm-colourTooltip";
  const swatch = document.createElement("span");
  swatch.className = "cm-colourSwatch";
  const colour = recogniseColour(found.text)!;
  swatch.style.backgroundColor = `rgb(${colour.red} ${colour.green} ${colour.blue} / ${colour.alpha / 255})`;
  swatch.title = "Ctrl+click to edit";
  swatch.addEventListener("mousedown", (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    void runCommand(() => editColour(view, found));
  });
  const label = document.createElement("span");
  label.className = "cm-colourText";
  label.textContent = found.text;
  dom.append(swatch, label);
  if (!view.state.readOnly) {
    const edit = document.createElement("button");
    edit.type = "button";
    edit.textContent = "Edit color";
    edit.addEventListener("click", () => void runCommand(() => editColour(view, found)));
    dom.append(edit);
  }
  return dom;
}

export function colourTooltips(): Extension {
  return [
    hoverTooltip((view, pos) => {
      const found = colourAt(view.state, pos);
      if (!found) return null;
      return { pos: found.from, end: found.to, above: true, create: () => ({ dom: tooltipDom(view, found) }) };
    }),
    EditorView.domEventHandlers({
      mousedown(event, view) {
        if (!event.ctrlKey || event.button !== 0 || view.state.readOnly) return false;
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        const found = pos === null ? undefined : colourAt(view.state, pos);
        if (!found) return false;
        event.preventDefault();
        void runCommand(() => editColour(view, found));
        return true;
      },
    }),
  ];
}
