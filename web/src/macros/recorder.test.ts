import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultKeymap, history, historyKeymap, undo, undoDepth } from "@codemirror/commands";
import { EditorSelection, EditorState, StateEffect, StateField, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { applyEditSteps, keyEventInit, MacroRecorder, recordingKey, type MacroBridge } from "./recorder";
import type { MacroStep } from "./steps";
import { quickFindMove } from "../search/query";
import {
  findNext, findPrevious, replaceAll, replaceNext, search, SearchQuery, selectMatches, selectNextOccurrence, setSearchQuery,
} from "@codemirror/search";

let views: EditorView[] = [];

const found = (op: string, replace = ""): MacroStep =>
  ({ kind: "find", op, search: "two", replace, caseSensitive: false, regexp: false, wholeWord: false }) as MacroStep;

function setup(stored: Record<string, string> = {}, failWrites = false) {
  const messages: string[] = [];
  const storage = new Map(Object.entries(stored));
  const recorder = new MacroRecorder({
    status: (text) => messages.push(text),
    changed: () => undefined,
    read: (name) => storage.get(name),
    write: (name, text) => {
      if (failWrites) throw new DOMException("full", "QuotaExceededError");
      storage.set(name, text);
    },
  });
  const view = (doc: string, caret = 0, extra: Extension = []) => {
    const v = new EditorView({
      doc,
      selection: EditorSelection.cursor(caret),
      extensions: [
        EditorState.allowMultipleSelections.of(true),
        history(),
        search(),
        keymap.of([...defaultKeymap, ...historyKeymap]),
        EditorView.updateListener.of((u) => recorder.capture(u.view, u.transactions)),
        extra,
      ],
      parent: document.body,
    });
    views.push(v);
    return v;
  };
  return { recorder, messages, storage, view };
}

afterEach(() => {
  for (const v of views) v.destroy();
  views = [];
});

const type = (view: EditorView, text: string) => {
  for (const ch of text) view.dispatch(view.state.replaceSelection(ch), { userEvent: "input.type" });
};

function bridge(commands: Record<string, (view: EditorView) => unknown>, view: () => EditorView): MacroBridge {
  return {
    async runCommand(id) {
      const command = commands[id];
      if (!command) throw new Error(`The macro runs “${id}”, which isn’t a Brightquill command.`);
      await command(view());
    },
    finish: () => undefined,
    isCurrent: (v) => v.dom.isConnected,
  };
}

describe("recording", () => {
  it("keeps typing as one text step, keys as key steps without their moves, and ignores clicks", () => {
    const { recorder, view, messages, storage } = setup();
    const v = view("one\ntwo");
    recorder.start(v);
    type(v, "abc");
    recorder.recordKey(v, "End");
    v.dispatch({ selection: { anchor: 6 }, userEvent: "select" });
    recorder.endKey();
    v.dispatch({ selection: { anchor: 1 }, userEvent: "select.pointer" });
    recorder.recordKey(v, "a");
    recorder.recordKey(v, "Ctrl+V");
    v.dispatch(v.state.replaceSelection("pasted"), { userEvent: "input.paste" });
    recorder.stop();
    expect(recorder.last).toEqual([
      { kind: "text", text: "abc" },
      { kind: "key", key: "End" },
      { kind: "text", text: "pasted" },
    ]);
    expect(messages).toEqual(["Recording macro…", "Macro saved."]);
    expect(JSON.parse(storage.get(recordingKey)!)).toEqual(recorder.last);
  });

  it("records a paste by Ctrl+V or Shift+Insert as its text; Paste by any other way, or another command on the key, stays a command step", async () => {
    const { recorder, view } = setup();
    const v = view("");
    recorder.start(v);
    // Paste reads the clipboard before it inserts, as the real command does.
    const paste = (text: string) => async () => {
      await Promise.resolve();
      v.dispatch(v.state.replaceSelection(text), { userEvent: "input.texttool" });
    };
    type(v, "[");
    recorder.notePasteKey(v, "Ctrl+V");
    await recorder.recordCommand("Paste", paste("one"));
    recorder.notePasteKey(v, "Shift+Insert");
    await recorder.recordCommand("Paste", paste("two"));
    type(v, "]");
    await recorder.recordCommand("Paste", paste("menu"));
    recorder.notePasteKey(v, "Ctrl+Shift+V");
    await recorder.recordCommand("Paste", paste("other key"));
    recorder.notePasteKey(v, "Ctrl+V");
    await recorder.recordCommand("Sort lines ascending", () => undefined);
    recorder.stop();
    expect(recorder.last).toEqual([
      { kind: "text", text: "[onetwo]" },
      { kind: "command", id: "Paste" },
      { kind: "command", id: "Paste" },
      { kind: "command", id: "Sort lines ascending" },
    ]);
  });

  it("records an edit that is not typing relative to the caret", () => {
    const { recorder, view } = setup();
    const v = view("hello world", 6);
    recorder.start(v);
    v.dispatch({ changes: { from: 0, to: 5, insert: "HELLO" }, selection: { anchor: 11 } });
    recorder.stop();
    expect(recorder.last).toEqual([{ changes: [{ from: -6, to: -1, insert: "HELLO" }], ranges: [{ anchor: 5, head: 5 }], main: 0 }]);
  });

  it("records a command with its answers, and drops a command whose prompt was cancelled", async () => {
    const { recorder, view } = setup();
    const v = view("x");
    recorder.start(v);
    const prompt = { kind: "prompt", title: "Go to line", label: "Line", initial: "" } as const;
    await recorder.recordCommand("Go to line…", () => {
      recorder.keepAnswer(prompt, "5");
      recorder.keepAnswer({ kind: "confirm", title: "t", text: "?" }, true);
      // Edits the command makes are part of its step.
      v.dispatch({ changes: { from: 0, insert: "y" } });
    });
    await recorder.recordCommand("Tab width…", () => recorder.keepAnswer(prompt, undefined));
    await recorder.recordCommand("Sort lines ascending", () => undefined);
    recorder.stop();
    expect(recorder.last).toEqual([
      { kind: "command", id: "Go to line…", answers: ["5", "Yes"] },
      { kind: "command", id: "Sort lines ascending" },
    ]);
  });

  it("keeps one find step for a stretch of Quick Find typing, in place of the command that opened it", async () => {
    const { recorder, view } = setup();
    const v = view("one foo two foo");
    recorder.start(v);
    const quick = (search: string, incremental: boolean, from: number) =>
      v.dispatch({
        selection: { anchor: from, head: from + search.length },
        annotations: quickFindMove.of({ query: { search, caseSensitive: false, regexp: false, wholeWord: false, literal: true }, direction: 1, incremental }),
      });
    await recorder.recordCommand("Quick Find", () => undefined);
    quick("f", true, 4);
    quick("fo", true, 4);
    quick("foo", true, 4);
    quick("foo", false, 12);
    type(v, "!");
    recorder.stop();
    const find = { kind: "find", op: "next", search: "foo", replace: "", caseSensitive: false, regexp: false, wholeWord: false, literal: true };
    expect(recorder.last).toEqual([find, find, { kind: "text", text: "!" }]);
  });

  it("keeps the Find panel's search in the command step that ran it", async () => {
    const { recorder, view } = setup();
    const v = view("a");
    recorder.start(v);
    const record = { search: "x", replace: "", caseSensitive: true, regexp: true, wholeWord: false, dialect: "unix" as const };
    await recorder.recordCommand("Find next", () => {
      recorder.noteSearch(record);
      recorder.noteSearch({ ...record, search: "second" });
    });
    recorder.noteSearch({ ...record, search: "outside" });
    recorder.stop();
    expect(recorder.last).toEqual([{ kind: "command", id: "Find next", search: record }]);
  });

  // Each stock search runs on "one two one two" with the caret at `caret` and the query "two" (replace "2"); the
  // recording of find steps is played on a fresh copy, which ends with `played` (text and selection) or finds nothing.
  const stock: [string, number, (v: EditorView, r: MacroRecorder) => unknown, MacroStep[], [string, number[][]] | "stopped" | null][] = [
    ["find next from a key", 0, (v) => findNext(v), [found("next")], ["one two one two", [[4, 7]]]],
    ["find previous inside a command that set the kind", 15, (v, r) => r.recordCommand("Find previous", () => r.searching("previous", () => findPrevious(v))), [found("previous")], ["one two one two", [[12, 15]]]],
    ["a move back with a match still ahead is previous", 8, (v) => findPrevious(v), [found("previous")], ["one two one two", [[4, 7]]]],
    ["a wrapped find next stays next", 15, (v) => findNext(v), [found("next")], "stopped"],
    ["select all matches", 0, (v) => selectMatches(v), [found("selectAll")], ["one two one two", [[4, 7], [12, 15]]]],
    ["replace next in place of its command and of the Find that opened the panel", 4, async (v, r) => {
      await r.recordCommand("Find", () => undefined);
      await r.recordCommand("Replace next", () => replaceNext(v));
    }, [found("replace", "2")], ["one 2 one two", [[5, 5]]]],
    ["replace all", 0, (v) => replaceAll(v), [found("replaceAll", "2")], ["one 2 one 2", [[0, 0]]]],
    ["a scoped search stays in its command's step", 0, (v, r) => r.recordCommand("Replace all", () => {
      r.noteSearch({ search: "two", replace: "2", caseSensitive: false, regexp: false, wholeWord: false, scope: "selected" });
      return r.searching("scoped", () => replaceAll(v));
    }), [{ kind: "command", id: "Replace all", search: { search: "two", replace: "2", caseSensitive: false, regexp: false, wholeWord: false, scope: "selected" } }], null],
  ];

  it.each(stock)("records the editor's own searches as find steps: %s", async (_name, caret, run, steps, played) => {
    const { recorder, view, messages } = setup();
    const v = view("one two one two", caret);
    v.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: "two", replace: "2" })) });
    recorder.start(v);
    await run(v, recorder);
    recorder.stop();
    expect(recorder.last).toEqual(steps);
    if (played === null) return;
    const copy = view("one two one two", caret);
    await recorder.play(copy, 1, bridge({}, () => copy));
    if (played === "stopped") expect(messages.at(-1)).toBe("Macro played 0 times. The search found nothing more.");
    else expect([copy.state.doc.toString(), copy.state.selection.ranges.map((r) => [r.from, r.to])]).toEqual(played);
  });

  it("records no find step for a search without search text, keeping the command", async () => {
    const { recorder, view } = setup();
    const v = view("ab ab", 0);
    v.dispatch({ selection: { anchor: 0, head: 2 } });
    recorder.start(v);
    await recorder.recordCommand("Add next occurrence", () => selectNextOccurrence(v));
    recorder.stop();
    expect(v.state.selection.ranges).toHaveLength(2);
    expect(recorder.last).toEqual([{ kind: "command", id: "Add next occurrence" }]);
  });

  it("ends with the size-limit message at 5,000 steps and keeps the previous macro", () => {
    const { recorder, view, messages } = setup({ [recordingKey]: JSON.stringify([{ kind: "key", key: "Home" }]) });
    const v = view("");
    recorder.start(v);
    for (let i = 0; i < 5000; i++) recorder.recordKey(v, "End");
    expect(recorder.recording).toBe(false);
    expect(messages.at(-1)).toBe("Recording exceeded its size limit. The previous macro is still available.");
    expect(recorder.last).toEqual([{ kind: "key", key: "Home" }]);
  });

  it("reports an empty recording, a cancel and a storage failure", () => {
    const first = setup();
    const v = first.view("abc");
    first.recorder.start(v);
    v.dispatch({ selection: { anchor: 2 }, userEvent: "select.pointer" });
    first.recorder.stop();
    first.recorder.start(v);
    type(v, "z");
    first.recorder.cancel();
    expect(first.messages).toEqual([
      "Recording macro…", "No editor actions recorded.",
      "Recording macro…", "Recording canceled. The previous macro is still available.",
    ]);
    expect(first.recorder.available).toBe(false);

    const failing = setup({}, true);
    const w = failing.view("");
    failing.recorder.start(w);
    type(w, "q");
    failing.recorder.stop();
    expect(failing.messages.at(-1)).toBe("Could not save the macro to storage. The recording is available in this session.");
    expect(failing.recorder.last).toEqual([{ kind: "text", text: "q" }]);
  });

  it("ignores junk stored as the last recording", () => {
    for (const junk of ["{", "[]", '[{"kind":"key","key":"a b"}]', '"text"']) {
      expect(setup({ [recordingKey]: junk }).recorder.available).toBe(false);
    }
  });
});

describe("playback", () => {
  const appendSemicolon: MacroStep = { changes: [{ from: 0, to: 0, insert: ";" }], ranges: [{ anchor: 1, head: 1 }], main: 0 };

  it.each([
    [100, 1],
    [101, 1],
  ])("an edit macro played %i times is undone by one undo", async (count) => {
    const { recorder, view } = setup();
    const v = view("");
    const played = await recorder.play(v, count, bridge({}, () => v), [appendSemicolon]);
    expect(played).toBe(count);
    expect(v.state.doc.toString()).toBe(";".repeat(count));
    expect(undoDepth(v.state)).toBe(1);
    undo(v);
    expect(v.state.doc.toString()).toBe("");
  });

  it("a key macro played while the page gives the view effects between passes is undone by one undo and keeps the effects", async () => {
    const { recorder, view } = setup();
    const mark = StateEffect.define<number>({ map: (value, mapping) => mapping.mapPos(value) });
    const marks = StateField.define<number[]>({
      create: () => [],
      update: (value, tr) => [...value.map((p) => tr.changes.mapPos(p)), ...tr.effects.filter((e) => e.is(mark)).map((e) => e.value as number)],
    });
    // Like results that come back from the backend while the macro plays: they land when the player lets the page run.
    let waiting = false;
    const late = EditorView.updateListener.of((u) => {
      if (waiting || !u.docChanged || !recorder.playing) return;
      waiting = true;
      setTimeout(() => {
        waiting = false;
        const line = u.view.state.doc.lineAt(u.view.state.selection.main.head).number;
        u.view.dispatch({ effects: mark.of(u.view.state.doc.line(line + 5).from) });
      }, 0);
    });
    const start = "a\n".repeat(150);
    const v = view(start, 0, [marks, late]);
    await recorder.play(v, 120, bridge({}, () => v), [{ kind: "key", key: "End" }, { kind: "text", text: ";" }, { kind: "key", key: "Right" }]);
    expect(v.state.doc.toString()).toBe(`${"a;\n".repeat(120)}${"a\n".repeat(30)}`);
    // Marked after 50 and 100 passes, five lines on, and moved on by the semicolons typed after.
    expect(v.state.field(marks)).toEqual([v.state.doc.line(56).from, v.state.doc.line(106).from]);
    expect(undoDepth(v.state)).toBe(1);
    undo(v);
    expect(v.state.doc.toString()).toBe(start);
  });

  it("plays text, keys and a command answering its prompt, then undoes as one step", async () => {
    const { recorder, view, messages } = setup();
    const v = view("ab\ncd\n");
    const asked: unknown[] = [];
    const commands = {
      "Insert number…": (target: EditorView) => {
        const answer = recorder.nextAnswer({ kind: "prompt", title: "Insert number", label: "Number", initial: "" });
        asked.push(answer);
        target.dispatch(target.state.replaceSelection(typeof answer?.value === "string" ? answer.value : "?"));
      },
    };
    const steps: MacroStep[] = [
      { kind: "key", key: "End" },
      { kind: "text", text: "=" },
      { kind: "command", id: "Insert number…", answers: ["7"] },
      { kind: "key", key: "Right" },
    ];
    await recorder.play(v, 2, bridge(commands, () => v), steps);
    expect(v.state.doc.toString()).toBe("ab=7\ncd=7\n");
    expect(asked).toEqual([{ value: "7" }, { value: "7" }]);
    expect(messages.at(-1)).toBe("Macro played 2 times.");
    undo(v);
    expect(v.state.doc.toString()).toBe("ab\ncd\n");
  });

  it.each([
    ["moves on a line and appends to the last line", [{ kind: "key", key: "End" }, { kind: "text", text: ";" }, { kind: "key", key: "Right" }], "a;\nb;\nc;", "Macro played 3 times."],
    ["finds nothing more", [{ kind: "find", op: "next", search: "x", replace: "", caseSensitive: false, regexp: false, wholeWord: false }, { kind: "text", text: "y" }], "y y a", "Macro played 2 times. The search found nothing more."],
    ["changes nothing", [{ kind: "key", key: "Home" }], null, "Macro played once. Nothing changed on the last pass."],
    ["stops moving forward", [{ kind: "key", key: "Home" }, { kind: "text", text: "-" }], "-a\nb\nc", "Macro played once. The caret stopped moving forward."],
  ] as const)("to the end of the file: %s", async (_name, steps, text, status) => {
    const { recorder, view, messages } = setup();
    const start = _name === "finds nothing more" ? "x x a" : "a\nb\nc";
    const v = view(start);
    await recorder.play(v, "end", bridge({}, () => v), steps as unknown as MacroStep[]);
    expect(v.state.doc.toString()).toBe(text ?? start);
    expect(messages.at(-1)).toBe(status);
  });

  it("stops when a command leaves the editor, and refuses a bad count", async () => {
    const { recorder, view, messages } = setup();
    const v = view("a");
    await recorder.play(v, 3, bridge({ Close: (target) => target.dom.remove() }, () => v), [{ kind: "command", id: "Close" }]);
    expect(messages.at(-1)).toBe("Macro played 0 times. A command left this editor.");
    await expect(recorder.play(v, 0, bridge({}, () => v), [appendSemicolon])).rejects.toThrow("Enter a repeat count from 1 to 100,000, or end.");
  });

  it("ends after a minute of passes and lets the page run every 50 passes", async () => {
    const { recorder, view, messages } = setup();
    const v = view("");
    // The clock reads one second per pass played: each pass types one character.
    const base = Date.now();
    const clock = vi.spyOn(Date, "now").mockImplementation(() => base + v.state.doc.length * 1000);
    const seen: number[] = [];
    const watch = () => {
      seen.push(v.state.doc.length);
      if (recorder.playing) setTimeout(watch, 0);
    };
    setTimeout(watch, 0);
    try {
      await recorder.play(v, 100_000, bridge({}, () => v), [{ kind: "text", text: "x" }]);
    } finally {
      clock.mockRestore();
    }
    expect(messages.at(-1)).toBe("Macro played 61 times. It stopped after a minute.");
    expect(seen).toEqual([50]);
    undo(v);
    expect(v.state.doc.toString()).toBe("");
  });

  it("plays find steps through the search engine", async () => {
    const { recorder, view, messages } = setup();
    const v = view("Cat cat CAT dog", 1);
    const find = (op: string, search: string, fields: object = {}) =>
      ({ kind: "find", op, search, replace: "", caseSensitive: false, regexp: false, wholeWord: false, ...fields }) as MacroStep;
    await recorder.play(v, 1, bridge({}, () => v), [find("next", "cat")]);
    expect(v.state.selection.main).toMatchObject({ from: 4, to: 7 });
    await recorder.play(v, 1, bridge({}, () => v), [find("previous", "cat")]);
    expect(v.state.selection.main).toMatchObject({ from: 0, to: 3 });
    await recorder.play(v, 1, bridge({}, () => v), [find("replace", "(c)at", { regexp: true, replace: "$1$1ow" })]);
    expect(v.state.doc.toString()).toBe("CCow cat CAT dog");
    await recorder.play(v, 1, bridge({}, () => v), [find("replaceAll", "cat", { caseSensitive: true, replace: "-" })]);
    expect(v.state.doc.toString()).toBe("CCow - CAT dog");
    await recorder.play(v, 1, bridge({}, () => v), [find("selectAll", "c", { wholeWord: false })]);
    expect(v.state.selection.main).toMatchObject({ from: 0, to: 1 });
    await recorder.play(v, 1, bridge({}, () => v), [find("selectAll", "zebra")]);
    expect(messages.at(-1)).toBe("Macro played 0 times. The search found nothing more.");
    await expect(recorder.play(v, 1, bridge({}, () => v), [find("next", "(", { regexp: true })])).rejects.toThrow("The macro’s search “(” isn’t a valid regular expression.");
    expect(messages).toContain("Macro played once.");
  });

  it("never records while it plays", async () => {
    const { recorder, view } = setup();
    const v = view("");
    await recorder.play(v, 1, bridge({}, () => v), [{ kind: "text", text: "x" }]);
    expect(recorder.recording).toBe(false);
    recorder.start(v);
    expect(await recorder.play(v, 1, bridge({}, () => v), [{ kind: "text", text: "x" }])).toBe(0);
  });
});

describe("combining edit steps", () => {
  const state = (doc: string, caret: number) => new EditorView({ doc, selection: EditorSelection.cursor(caret) }).state;
  it.each([
    ["beyond the document", [{ changes: [{ from: 0, to: 5, insert: "" }], ranges: [{ anchor: 0, head: 0 }], main: 0 }], 1, "The macro would edit beyond the document. Move the caret and try again."],
    ["a selection beyond the document", [{ changes: [], ranges: [{ anchor: 9, head: 9 }], main: 0 }], 1, "The macro would move beyond the document. Move the caret and try again."],
    ["keys", [{ kind: "key", key: "End" }], 1, "This macro presses keys or runs commands, so it can only play in the editor."],
    ["101 repetitions", [{ changes: [], ranges: [{ anchor: 0, head: 0 }], main: 0 }], 101, "Enter a repeat count from 1 to 100."],
    ["too many steps", Array(101).fill({ changes: [], ranges: [{ anchor: 0, head: 0 }], main: 0 }), 100, "Choose fewer repetitions for this recording."],
    ["no steps", [], 1, "Enter a valid recording with at least one step."],
  ])("refuses %s", (_name, steps, repetitions, message) => {
    expect(() => applyEditSteps(state("abc", 0), steps as MacroStep[], repetitions)).toThrow(message);
  });

  it("places each repetition at the caret the previous one left", () => {
    const result = applyEditSteps(state("abc", 1), [{ changes: [{ from: 0, to: 1, insert: "XY" }], ranges: [{ anchor: 2, head: 2 }], main: 0 }], 2);
    expect(result.changes.apply(state("abc", 1).doc).toString()).toBe("aXYXY");
    expect(result.selection.main.head).toBe(5);
  });
});

describe("synthetic keys", () => {
  it.each([
    ["End", { key: "End", code: "End", keyCode: 35, shiftKey: false }],
    ["Shift+Down", { key: "ArrowDown", code: "ArrowDown", keyCode: 40, shiftKey: true }],
    ["Ctrl+A", { key: "a", code: "KeyA", keyCode: 65, ctrlKey: true }],
    ["Ctrl+Plus", { key: "+", code: "", keyCode: 43 }],
    ["Ctrl++", { key: "+", code: "", ctrlKey: true }],
    ["Shift+5", { key: "5", code: "Digit5", keyCode: 53 }],
    ["F5", { key: "F5", code: "F5", keyCode: 116 }],
    // A saved macro may name any key: inherited members of the name tables are none.
    ["Ctrl+constructor", { key: "constructor", code: "constructor", keyCode: 0, ctrlKey: true }],
    ["toString", { key: "toString", code: "toString", keyCode: 0 }],
  ])("%s", (text, expected) => {
    expect(keyEventInit(text)).toMatchObject(expected);
  });
});
