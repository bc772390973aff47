// The compare dialog: two texts unified or side by side, stepping through
// their differences, and taking the original of one difference.

import { getChunks, MergeView, unifiedMergeView, type Chunk } from "@codemirror/merge";
import { EditorState, Text, type Extension } from "@codemirror/state";
import { EditorView, lineNumbers } from "@codemirror/view";
import { eventKeyText } from "../commands/keys";
import { pageCommands } from "../commands/pageCommands";
import { closeModal, el, openModal, showMessage } from "../frame/api";
import { settings } from "../settings/store";
import { chunkReversal, dialogDiffConfig, withLineFeeds } from "./diff";

export const sizeLimit = 2 * 1024 * 1024;
export const tooLargeText = "Compare supports text files up to 2 MiB.";
const layoutKey = "diff-layout";

export interface Edit {
  from: number;
  to: number;
  insert: string;
}

export interface Comparison {
  base: string;
  compared: string;
  title: string;
  /** False once the comparison no longer applies. */
  current: () => boolean;
  /** Applies edits to the compared document and answers its new text. */
  apply?: (edits: Edit[]) => string | Promise<string>;
}

export type Layout = "split" | "unified";

export const readLayout = (): Layout => (settings().text(layoutKey) === "split" ? "split" : "unified");

const differences = (n: number) => (n === 0 ? "Files match." : n === 1 ? "1 difference" : `${n} differences`);

interface Open {
  dialog: HTMLDialogElement;
  step(forward: boolean): void;
}

let open: Open | undefined;

/** Steps the open dialog (the keys of Next and Previous difference); false when none is open. */
export function stepDifference(forward: boolean): boolean {
  if (!open) return false;
  open.step(forward);
  return true;
}

export const comparisonOpen = (): boolean => open !== undefined;

export function openComparison(comparison: Comparison): void {
  if (comparison.base.length > sizeLimit || comparison.compared.length > sizeLimit) throw tooLargeText;
  if (!comparison.current()) return;
  const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const base = Text.of(withLineFeeds(comparison.base).split("\n"));
  let compared = comparison.compared;
  let layout = readLayout();
  let current: number | undefined;
  let chunks: readonly Chunk[] = [];
  let split: MergeView | undefined;
  let unified: EditorView | undefined;

  const dialog = el("dialog", { className: "file-diff", attrs: { "aria-label": "Compare files" } });
  const previous = el("button", { text: "Previous difference", attrs: { type: "button" } });
  const next = el("button", { text: "Next difference", attrs: { type: "button" } });
  const select = el("select", { attrs: { "aria-label": "Comparison layout" } });
  select.append(el("option", { text: "Unified", attrs: { value: "unified" } }), el("option", { text: "Side by side", attrs: { value: "split" } }));
  select.value = layout;
  const useOriginal = el("button", { text: "Use original for this difference", attrs: { type: "button" } });
  const status = el("span", { className: "file-diff-status", attrs: { role: "status" } });
  const close = el("button", { text: "Close", attrs: { type: "button" } });
  const controls = el("div", { className: "file-diff-controls" }, previous, next, select);
  if (comparison.apply) controls.append(useOriginal);
  controls.append(status, close);
  const body = el("div", { className: "file-diff-body" });
  dialog.append(el("h2", { text: comparison.title }), controls, body);

  const readOnly: Extension = [EditorState.readOnly.of(true), EditorView.editable.of(false), lineNumbers()];
  const comparedView = () => (split ? split.b : unified);

  function build(): void {
    split?.destroy();
    unified?.destroy();
    split = unified = undefined;
    body.replaceChildren();
    if (layout === "split") {
      split = new MergeView({
        a: { doc: base, extensions: [readOnly, EditorView.contentAttributes.of({ "aria-label": "Original text" })] },
        b: { doc: compared, extensions: [readOnly, EditorView.contentAttributes.of({ "aria-label": "Compared text" })] },
        parent: body,
        gutter: true,
        diffConfig: dialogDiffConfig,
      });
      chunks = split.chunks;
    } else {
      unified = new EditorView({
        parent: body,
        state: EditorState.create({
          doc: compared,
          extensions: [readOnly, unifiedMergeView({ original: base, mergeControls: false, gutter: true, diffConfig: dialogDiffConfig })],
        }),
      });
      chunks = getChunks(unified.state)?.chunks ?? [];
    }
    showState();
  }

  function showState(): void {
    status.textContent = current === undefined ? differences(chunks.length) : `Difference ${current + 1} of ${chunks.length}`;
    useOriginal.disabled = current === undefined;
  }

  function select_(index: number | undefined): void {
    current = index;
    const view = comparedView();
    if (index !== undefined && view) {
      const at = Math.min(chunks[index]!.fromB, view.state.doc.length);
      view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "center" }) });
    }
    showState();
  }

  function step(forward: boolean): void {
    if (chunks.length === 0) return;
    const n = chunks.length;
    if (current === undefined) select_(forward ? 0 : n - 1);
    else select_((current + (forward ? 1 : -1) + n) % n);
  }

  async function takeOriginal(): Promise<void> {
    if (current === undefined || !comparison.apply) return;
    const index = current;
    const doc = comparedView()!.state.doc;
    try {
      compared = await comparison.apply([chunkReversal(chunks[index]!, base, doc)]);
    } catch (error) {
      status.textContent = String(error);
      return;
    }
    build();
    select_(chunks.length === 0 ? undefined : Math.min(index, chunks.length - 1));
  }

  function finish(): void {
    if (!open || open.dialog !== dialog) return;
    open = undefined;
    split?.destroy();
    unified?.destroy();
    closeModal(dialog);
    if (before && before.isConnected && before.closest("dialog[open]")) before.focus();
    else document.querySelector<HTMLElement>("#surface .cm-content")?.focus();
  }

  previous.addEventListener("click", () => step(false));
  next.addEventListener("click", () => step(true));
  select.addEventListener("change", () => {
    layout = select.value === "split" ? "split" : "unified";
    settings().setText(layoutKey, layout);
    const keep = current;
    build();
    select_(keep !== undefined && keep < chunks.length ? keep : undefined);
  });
  useOriginal.addEventListener("click", () => void takeOriginal());
  close.addEventListener("click", finish);
  dialog.addEventListener("keydown", (event) => {
    const key = eventKeyText(event);
    if (key === undefined) return;
    const forward = pageCommands().keys("Next difference").includes(key);
    if (!forward && !pageCommands().keys("Previous difference").includes(key)) return;
    event.preventDefault();
    event.stopPropagation();
    step(forward);
  });

  open = { dialog, step };
  openModal(dialog, finish);
  build();
  showMessage("");
  close.focus();
}
