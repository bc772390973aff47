// Script runs on real tabs and views, with the real engine (its Node build)
// standing in for the worker thread.

import { undo } from "@codemirror/commands";
import { Transaction } from "@codemirror/state";
import variant from "@jitl/quickjs-singlefile-mjs-release-sync";
import host from "virtual:editor-script-host";
import { newQuickJSWASMModuleFromVariant, type QuickJSWASMModule } from "quickjs-emscripten-core";
import { afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { installMessageLine } from "../frame/messageLine";
import { buildFrame } from "../frame/template";
import { hideOutput } from "../output/panel";
import { activateTab, newDocument } from "../tabs/lifecycle";
import { win } from "../tabs/window";
import type { ScriptRun } from "./client";
import { runInEngine } from "./engine";
import type { ScriptDocumentResult, ScriptInput } from "./protocol";
import { runScript, scriptRunning } from "./runs";

let quickjs: QuickJSWASMModule;
beforeAll(async () => {
  quickjs = await newQuickJSWASMModuleFromVariant(variant);
});

const realFocus = HTMLElement.prototype.focus;

// One frame for the file: the Output panel keeps the parts it built.
beforeAll(() => {
  const app = document.createElement("div");
  app.id = "app";
  document.body.replaceChildren(app);
  buildFrame(app);
  installMessageLine(document.getElementById("message")!);
});

beforeEach(() => {
  HTMLElement.prototype.focus = function (this: HTMLElement, options?: FocusOptions) {
    if (!this.classList.contains("cm-content")) realFocus.call(this, options);
  };
});

afterEach(() => {
  HTMLElement.prototype.focus = realFocus;
  for (const pane of win.panes) pane.destroy();
  Object.assign(win, { tabs: [], active: null, shown: null, mru: [], closed: [], history: [], historyAt: -1, panes: [], focusedPane: 0, layout: "single" });
  hideOutput();
});

/** The engine run after `gate` opens; the inputs it was given are kept. */
function engine(gate: Promise<void> = Promise.resolve(), inputs: ScriptInput[] = []) {
  return (source: string, input: ScriptInput): ScriptRun => {
    inputs.push(input);
    return { result: gate.then(() => runInEngine(quickjs, host, source, input)), cancel: () => undefined };
  };
}

function textTab(text: string, caret = 0) {
  const tab = newDocument();
  const view = win.panes[0]!;
  view.dispatch({ changes: { from: 0, insert: text }, selection: { anchor: caret }, annotations: Transaction.addToHistory.of(false) });
  return { tab, view: () => win.panes[0]! };
}

const message = () => document.getElementById("message")!.textContent;
const output = () => document.querySelector("#command-output .cm-content")?.textContent ?? "";
const textOf = (tab: { state: { doc: { toString(): string } } | null }) => tab.state!.doc.toString();

describe("script runs", () => {
  test("the active tab's edit is one undo step, another tab's edit is its own, and the output is reported", async () => {
    const other = textTab("aaa\n");
    const mine = textTab("one two\n", 3);
    await runScript("edit.js", `for (const d of Editor.document) { d.findReplace.replaceAll = true; d.findReplace.replace(d.id === ${other.tab.id} ? "a" : "o", "0"); }
      console.log("done");`, "/work/", engine());
    expect(message()).toBe("edit.js finished.");
    expect(output()).toContain("edit.js finished.");
    expect(output()).toContain("done");
    expect(win.active).toBe(mine.tab);
    expect(textOf(mine.tab)).toBe("0ne tw0\n");
    expect(textOf(other.tab)).toBe("000\n");
    expect(undo(mine.view())).toBe(true);
    expect(textOf(mine.tab)).toBe("one two\n");
    activateTab(other.tab);
    undo(win.panes[0]!);
    expect(textOf(other.tab)).toBe("aaa\n");
    expect(scriptRunning()).toBe(false);
  });

  test("typing and undoing it during a run refuses the whole result", async () => {
    const mine = textTab("abc");
    let open!: () => void;
    const running = runScript("late.js", "Editor.activeDocument.write('X');", undefined, engine(new Promise((resolve) => (open = resolve))));
    expect(scriptRunning()).toBe(true);
    mine.view().dispatch({ changes: { from: 0, insert: "q" }, userEvent: "input.type" });
    undo(mine.view());
    expect(textOf(mine.tab)).toBe("abc");
    open();
    await running;
    expect(message()).toBe("A document changed while the script was running. Run it again.");
    expect(textOf(mine.tab)).toBe("abc");
    expect(output()).toContain("late.js");
  });

  test.each([
    ["an unknown document", (id: number) => ({ id: id + 90, text: "", anchor: 0, head: 0 }), "The script returned an unknown document."],
    ["a document returned twice", (id: number) => ({ id, text: "x", anchor: 0, head: 0 }), "The script returned an invalid edit."],
    ["a caret past the end", (id: number) => ({ id, text: "x", anchor: 0, head: 2 }), "The script returned an invalid edit."],
    ["an identifier that is not an integer", () => ({ id: 1.5, text: "x", anchor: 0, head: 0 }), "The script returned an invalid edit."],
    ["a text that is not a text", (id: number) => ({ id, text: 7, anchor: 0, head: 0 }), "The script returned an invalid edit."],
  ])("with %s beside a valid edit, nothing is applied", async (_name, bad, refusal) => {
    const first = textTab("first");
    const second = textTab("second");
    const start = (source: string, input: ScriptInput): ScriptRun => ({
      result: Promise.resolve(runInEngine(quickjs, host, source, input)).then((reply) =>
        reply.error === undefined ? { ...reply, documents: [...reply.documents, bad(first.tab.id) as ScriptDocumentResult] } : reply,
      ),
      cancel: () => undefined,
    });
    await runScript("bad.js", "Editor.document[0].write('x'); Editor.document[1].gotoPos(2); Editor.newFile();", undefined, start);
    expect(message()).toBe(refusal);
    expect(win.tabs.map(textOf)).toEqual(["first", "second"]);
    expect(second.view().state.selection.main.head).toBe(0);
  });

  test("documents -1 and -2 become tabs and the second is active", async () => {
    const mine = textTab("keep");
    await runScript("new.js", `Editor.newFile().write("one"); Editor.newFile().write("two");`, undefined, engine());
    expect(win.tabs.map(textOf)).toEqual(["keep", "one", "two"]);
    expect(win.active).toBe(win.tabs[2]);
    expect(win.active).not.toBe(mine.tab);
  });

  test.each([
    ["the script's own 101st newFile()", (source: string, input: ScriptInput) => runInEngine(quickjs, host, source, input)],
    ["a reply that brings 101 new documents", (_source: string, input: ScriptInput) => {
      const reply = runInEngine(quickjs, host, "Editor.activeDocument.write('x');", input);
      const documents = Array.from({ length: 101 }, (_, i) => ({ id: -1 - i, text: "new", anchor: 0, head: 0 }));
      return reply.error === undefined ? { ...reply, documents: [...reply.documents, ...documents] } : reply;
    }],
  ])("more than 100 new documents in one run are refused whole: %s", async (_name, run) => {
    const mine = textTab("keep");
    const start = (source: string, input: ScriptInput): ScriptRun => ({ result: Promise.resolve(run(source, input)), cancel: () => undefined });
    await runScript("many.js", "Editor.activeDocument.write('x'); for (let i = 0; i < 101; i++) Editor.newFile().write('n' + i);", undefined, start);
    expect(message()).toBe("A script can make at most 100 new documents in one run.");
    expect(win.tabs).toEqual([mine.tab]);
    expect(textOf(mine.tab)).toBe("keep");
  });

  test("a script's hundred new documents arrive in slices, with the page running between them", async () => {
    textTab("keep");
    const running = runScript("hundred.js", "for (let i = 0; i < 100; i++) Editor.newFile().write('n' + i);", undefined, engine());
    const seen = new Set<number>();
    while (scriptRunning()) {
      seen.add(win.tabs.length);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    await running;
    expect(message()).toBe("hundred.js finished.");
    expect(win.tabs.map(textOf)).toEqual(["keep", ...Array.from({ length: 100 }, (_, i) => `n${i}`)]);
    expect(win.active).toBe(win.tabs[100]);
    expect([...seen].some((count) => count > 1 && count < 101)).toBe(true);
  });

  test("a rewrite far past the diff's scan limit reproduces the text exactly", async () => {
    const lines = Array.from({ length: 3000 }, (_, i) => `line ${i} ${"x".repeat(i % 17)}`).join("\n");
    const mine = textTab(lines);
    await runScript("shuffle.js", `const d = Editor.activeDocument; d.selectAll();
      d.write(d.selection.split("\\n").map((l, i) => i % 3 === 0 ? l.toUpperCase() : l.split("").reverse().join("")).reverse().join("\\n"));`, undefined, engine());
    const expected = lines.split("\n").map((l, i) => (i % 3 === 0 ? l.toUpperCase() : l.split("").reverse().join(""))).reverse().join("\n");
    expect(textOf(mine.tab)).toBe(expected);
    undo(mine.view());
    expect(textOf(mine.tab)).toBe(lines);
  });

  test("a script that changes only the selection applies it", async () => {
    const mine = textTab("abcdef");
    await runScript("select.js", "Editor.activeDocument.gotoPos(2); Editor.activeDocument.gotoPosSelect(4);", undefined, engine());
    expect(mine.view().state.selection.main).toMatchObject({ anchor: 2, head: 4 });
    expect(textOf(mine.tab)).toBe("abcdef");
  });

  test("a failure shows the output panel even when the script hid it; a success keeps it hidden", async () => {
    textTab("x");
    await runScript("quiet.js", "Editor.outputWindow.showWindow(false); console.log('hi');", undefined, engine());
    expect(document.getElementById("command-output")!.hidden).toBe(true);
    await runScript("loud.js", "Editor.outputWindow.showWindow(false); console.log('partial'); throw new Error('bad');", undefined, engine());
    expect(document.getElementById("command-output")!.hidden).toBe(false);
    expect(output()).toContain("loud.js");
    expect(output()).toContain("partial");
    expect(output()).toContain("bad");
    expect(message()).toBe("bad");
  });
});
