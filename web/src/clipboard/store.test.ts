import { EditorSelection, EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, test, vi } from "vitest";
import { autoCopy, settleMs } from "./autoCopy";
import { copy } from "./commands";
import { ClipboardHistory, history, historyLimit, readClipboard, setActiveClipboard, slotText, systemClipboard } from "../documents/clipboards";

// The page here has no shell: a write to the system clipboard would fail, so
// every numbered-clipboard test also shows that the system clipboard is left alone.

const viewOf = (doc: string, ranges: Array<[number, number]>, extensions: Extension = []) =>
  new EditorView({
    state: EditorState.create({
      doc,
      selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h))),
      extensions: [EditorState.allowMultipleSelections.of(true), extensions],
    }),
    parent: document.body,
  });

afterEach(() => {
  setActiveClipboard(systemClipboard);
  vi.useRealTimers();
});

describe("clipboard history", () => {
  test("keeps the most recent first, a text seen again moves to the front, the 21st evicts the oldest", () => {
    const h = new ClipboardHistory();
    for (let i = 1; i <= historyLimit; i++) h.record(`text ${i}`);
    h.record("text 1");
    expect(h.entries()[0]).toBe("text 1");
    expect(h.entries()).toHaveLength(historyLimit);
    h.record("text 21");
    expect(h.entries()).toHaveLength(historyLimit);
    expect(h.entries().slice(0, 2)).toEqual(["text 21", "text 1"]);
    expect(h.entries()).not.toContain("text 2");
  });

  test("skips the empty text and texts over 256 KiB, and counts CR LF as a line feed", () => {
    const h = new ClipboardHistory();
    h.record("");
    h.record("x".repeat(300 * 1024));
    h.record("x".repeat(256 * 1024));
    h.record("a\r\nb");
    h.record("a\nb");
    expect(h.entries().map((t) => t.length)).toEqual([3, 256 * 1024]);
  });
});

describe("numbered clipboards", () => {
  test("with clipboard 3 active Copy fills that slot only; Copy and append twice puts the texts one after the other", async () => {
    setActiveClipboard(3);
    const view = viewOf("alpha beta gamma", [[0, 5]]);
    await copy(undefined, false, view);
    expect(slotText(3)).toBe("alpha");
    view.dispatch({ selection: { anchor: 5, head: 10 } });
    await copy(undefined, true, view);
    view.dispatch({ selection: { anchor: 10, head: 16 } });
    await copy(undefined, true, view);
    expect(slotText(3)).toBe("alpha beta gamma");
    expect(await readClipboard()).toBe("alpha beta gamma");
    expect(slotText(4)).toBe("");
    expect(history.entries()[0]).toBe("alpha beta gamma");
    view.destroy();
  });

  test("a selection that stays 120 ms is copied once, after its last change", async () => {
    vi.useFakeTimers();
    setActiveClipboard(5);
    const before = history.entries().length;
    const view = viewOf("one two three", [[0, 0]], autoCopy(() => true));
    view.dispatch({ selection: { anchor: 0, head: 3 } });
    vi.advanceTimersByTime(settleMs - 20);
    view.dispatch({ selection: { anchor: 4, head: 7 } });
    vi.advanceTimersByTime(settleMs - 1);
    expect(slotText(5)).toBe("");
    await vi.advanceTimersByTimeAsync(1);
    expect(slotText(5)).toBe("two");
    await vi.advanceTimersByTimeAsync(10 * settleMs);
    expect(history.entries().length).toBe(before + 1);

    // A change of the active clipboard meanwhile copies nothing.
    view.dispatch({ selection: { anchor: 8, head: 13 } });
    setActiveClipboard(6);
    await vi.advanceTimersByTimeAsync(2 * settleMs);
    expect(slotText(5)).toBe("two");
    expect(slotText(6)).toBe("");
    view.destroy();
  });
});
