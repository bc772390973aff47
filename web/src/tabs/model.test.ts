import { describe, expect, it } from "vitest";
import { createTextState, textWithOwnBreaks } from "../editor/setup";
import { trailingWhitespaceChanges } from "../saving/trim";
import { detectLineBreaks, otherLineBreaks, type LineBreak } from "../text/lineBreaks";
import { isModified, untitledName, type Tab } from "./tab";
import { navigationTarget, nextActiveAfterClose, offeredClosed, recordJump, rememberClosed, type ClosedEntry } from "./window";

describe("line breaks of a text", () => {
  it.each<[string, LineBreak, boolean]>([
    ["", "\n", false],
    ["no breaks at all", "\n", false],
    ["a\nb\n", "\n", false],
    ["a\r\nb\r\n", "\r\n", false],
    ["a\rb\r", "\r", false],
    ["a\r\nb\nc", "\r\n", true],
    ["a\r\nb\rc", "\r\n", true],
    ["a\r\nb\r", "\r\n", true],
    ["a\nb\r\n", "\n", true],
    ["a\rb\n", "\r", true],
    ["a\rb\r\n", "\r", true],
  ])("%j has line break %j, mixed %s", (text, eol, mixed) => {
    expect(detectLineBreaks(text)).toEqual({ eol, mixed });
  });

  it("keeps each line's own break through edits, and a deleted break goes with its line end", () => {
    const text = "one\r\ntwo\nthree\rfour";
    const { eol } = detectLineBreaks(text);
    let state = createTextState(text, { ownBreaks: otherLineBreaks(text, eol) });
    expect(state.doc.toString()).toBe("one\ntwo\nthree\nfour");
    expect(textWithOwnBreaks(state, eol)).toBe(text);

    // Typing inside a line and adding a line keeps every other line's break.
    state = state.update({ changes: [{ from: 0, insert: "zero\n" }, { from: 7, insert: "TWO" }] }).state;
    expect(textWithOwnBreaks(state, eol)).toBe("zero\r\none\r\ntwoTWO\nthree\rfour");

    // Joining "twoTWO" with "three" drops the "\n" that ended it.
    const at = state.doc.toString().indexOf("TWO\n") + 3;
    state = state.update({ changes: { from: at, to: at + 1 } }).state;
    expect(textWithOwnBreaks(state, eol)).toBe("zero\r\none\r\ntwoTWOthree\rfour");
  });
});

function textTab(text: string, fields: Partial<Tab> = {}): Tab {
  const state = createTextState(text);
  return {
    id: 1,
    path: "/tmp/a.txt",
    name: "a.txt",
    stamp: "1",
    size: text.length,
    state,
    clean: state.doc,
    encoding: "utf8",
    cleanEncoding: "utf8",
    eol: "\n",
    cleanEol: "\n",
    mixedEol: false,
    hex: false,
    offset: 0,
    hexCursor: 0,
    saving: false,
    readOnly: false,
    savedSinceOpen: false,
    ...fields,
  };
}

describe("the modified rule", () => {
  it.each<[string, Partial<Tab>, boolean]>([
    ["as opened", {}, false],
    ["another save encoding", { encoding: "utf16-le" }, true],
    ["a converted line break", { eol: "\r\n" }, true],
    ["a cleared clean line break (mixed text converted)", { cleanEol: undefined }, true],
    ["a page draft", { state: null, clean: null, largeTextDraft: { text: "x" } }, true],
    ["a hex tab of a file that is not text", { state: null, clean: null, hex: true }, false],
  ])("%s: %s", (_name, fields, modified) => {
    expect(isModified(textTab("same\n", fields))).toBe(modified);
  });

  it("compares the document, so undoing back to the clean text is unmodified", () => {
    const tab = textTab("abc");
    tab.state = tab.state!.update({ changes: { from: 3, insert: "d" } }).state;
    expect(isModified(tab)).toBe(true);
    tab.state = tab.state.update({ changes: { from: 3, to: 4 } }).state;
    expect(isModified(tab)).toBe(false);
  });
});

describe("tab list rules", () => {
  it("names a new document with the smallest free number", () => {
    expect(untitledName([])).toBe("Untitled 1");
    expect(untitledName(["Untitled 1", "Untitled 3", "notes.txt"])).toBe("Untitled 2");
  });

  it.each([
    ["next", "c"],
    ["previous", "a"],
    ["recent", "d"],
  ] as const)("closing the active middle tab with %s activates %s", (mode, expected) => {
    const tabs = ["a", "b", "c", "d"];
    expect(nextActiveAfterClose(tabs, new Set(["b"]), "b", mode, ["b", "d", "a"])).toBe(expected);
  });

  it("falls back across the list and to next when no recent tab stays", () => {
    const tabs = ["a", "b", "c"];
    expect(nextActiveAfterClose(tabs, new Set(["c"]), "c", "next", [])).toBe("b");
    expect(nextActiveAfterClose(tabs, new Set(["a"]), "a", "previous", [])).toBe("b");
    expect(nextActiveAfterClose(tabs, new Set(["b"]), "b", "recent", ["b"])).toBe("c");
    expect(nextActiveAfterClose(tabs, new Set(tabs), "b", "next", [])).toBeNull();
  });

  it("keeps recently closed files newest first, one per path, at most 50, offering those not open", () => {
    const entry = (path: string, index = 0): ClosedEntry => ({ path, caret: 0, hex: false, hexCursor: 0, index });
    let list: ClosedEntry[] = [];
    for (let i = 0; i < 55; i++) list = rememberClosed(list, entry(`/f/${i}.txt`));
    expect(list).toHaveLength(50);
    expect(list[0]!.path).toBe("/f/54.txt");
    list = rememberClosed(list, entry("/f//50.txt", 7));
    expect(list.filter((e) => e.path.endsWith("50.txt"))).toEqual([entry("/f//50.txt", 7)]);
    expect(offeredClosed(list, ["/f/50.txt", "/f/54.txt"])[0]!.path).toBe("/f/53.txt");
  });

  it("records jumps without repeats and finds Back and Forward targets among usable entries", () => {
    let nav = recordJump([], -1, { tabId: 1, position: 0 }, { tabId: 1, position: 40 });
    nav = recordJump(nav.history, nav.at, { tabId: 1, position: 40 }, { tabId: 2, position: 5 });
    expect(nav.history).toEqual([
      { tabId: 1, position: 0 },
      { tabId: 1, position: 40 },
      { tabId: 2, position: 5 },
    ]);
    expect(nav.at).toBe(2);
    const open = (e: { tabId: number }) => e.tabId !== 2;
    expect(navigationTarget(nav.history, nav.at, false, open)).toBe(1);
    expect(navigationTarget(nav.history, 0, false, open)).toBe(-1);
    // A jump after going back drops the entries after the current one.
    const again = recordJump(nav.history, 0, { tabId: 1, position: 0 }, { tabId: 3, position: 9 });
    expect(again.history).toEqual([
      { tabId: 1, position: 0 },
      { tabId: 3, position: 9 },
    ]);
  });
});

describe("trim on save", () => {
  it("removes every run of spaces and tabs at a line's end only", () => {
    const state = createTextState("a  \n\tb \t\n c\n   \n");
    const changes = trailingWhitespaceChanges(state.doc);
    expect(changes.apply(state.doc).toString()).toBe("a\n\tb\n c\n\n");
    expect(trailingWhitespaceChanges(createTextState("clean\ntext").doc).empty).toBe(true);
  });
});
