// @vitest-environment node
// The host program in the real engine (the Node build of the same engine).

import variant from "@jitl/quickjs-singlefile-mjs-release-sync";
import host from "virtual:editor-script-host";
import { newQuickJSWASMModuleFromVariant, type QuickJSWASMModule } from "quickjs-emscripten-core";
import { beforeAll, describe, expect, test } from "vitest";
import { engineTimeLimit, freshEngine, runInEngine } from "./engine";
import type { ScriptInput, ScriptSnapshot, ScriptSuccess } from "./protocol";

let quickjs: QuickJSWASMModule;
beforeAll(async () => {
  quickjs = await newQuickJSWASMModuleFromVariant(variant);
});

const doc = (fields: Partial<ScriptSnapshot> = {}): ScriptSnapshot => ({
  id: 1, path: "/tmp/a.txt", text: "", anchor: 0, head: 0, eol: "\n", encoding: "utf8", readOnly: false, ...fields,
});

const run = (source: string, input: ScriptInput = { active: 1, documents: [doc()] }) => runInEngine(quickjs, host, source, input);
const ok = (source: string, input?: ScriptInput) => {
  const reply = run(source, input);
  if (reply.error !== undefined) throw new Error(`script failed: ${reply.error}`);
  return reply as ScriptSuccess;
};

describe("the sandbox", () => {
  test.each([
    ["typeof fetch", "undefined"],
    ["typeof postMessage", "undefined"],
    ["typeof __BRIGHTQUILL__", "undefined"],
    ["typeof self", "undefined"],
    ["typeof Worker", "undefined"],
  ])("%s is %s", (expression, expected) => {
    expect(ok(`Editor.outputWindow.write(${expression});`).output).toBe(`${expected}\n`);
  });

  test("a source that closes the wrapper or holds line separators stays one function body", () => {
    const closing = run("}); Editor.outputWindow.write('escaped'); (function(){");
    expect(closing.error).toMatch(/./);
    expect(closing.output ?? "").not.toContain("escaped");
    expect(ok("Editor.outputWindow.write('x\u2028y');").output).toBe("x\u2028y\n");
  });

  test("the script is strict and gets no this", () => {
    expect(ok("Editor.outputWindow.write(typeof this);").output).toBe("undefined\n");
    expect(run("undeclared = 1;").error).toMatch(/undeclared/);
  });
});

describe("limits and failures", () => {
  const none = { active: null, documents: [] };
  // Allocates until the runtime's limit refuses; big buffers reach it in a few steps.
  const exhaustMemory = "const parts = []; for (;;) parts.push(new ArrayBuffer(1 << 24));";
  const overLimit = "new ArrayBuffer(2 ** 27);";
  const exhaustStack = "function f(n) { return f(n + 1) + 1; } f(0);";

  /** A clock that moves on by a second at every reading, and remembers its readings. */
  const steppingClock = () => {
    const readings: number[] = [];
    const now = () => {
      const reading = readings.length * 1_000;
      readings.push(reading);
      return reading;
    };
    return { readings, now };
  };

  test.each([
    ["a loop that never ends", "while (true) {}"],
    ["a catastrophic regular expression", '/(a+)+$/.test("a".repeat(40) + "b");'],
  ])("%s times out at the first reading of the clock past the limit", (_name, source) => {
    const clock = steppingClock();
    expect(runInEngine(quickjs, host, source, { active: 1, documents: [doc()] }, clock.now)).toEqual({ error: "The script timed out." });
    // Still running when the clock reads the limit itself; ended at the next reading.
    expect(clock.readings.slice(-2)).toEqual([engineTimeLimit, engineTimeLimit + 1_000]);
  });

  test.each([
    ["an async function", "return (async () => { Editor.activeDocument.write('x'); })();"],
    ["a thenable", "return { then() {} };"],
  ])("%s fails as asynchronous and changes nothing", (_name, source) => {
    expect(run(source)).toEqual({ error: "Editor scripts run synchronously.", output: "", showWindow: true });
  });

  test("memory and stack exhaustion end with the engine's message", async () => {
    // The engine may not outlive running out of memory: that run gets an engine of its own, as each worker run does.
    const own = await newQuickJSWASMModuleFromVariant(variant);
    // The limit is 128 MiB: a buffer of 100 MiB fits, one of 128 MiB does not.
    expect(runInEngine(own, host, "console.log(new ArrayBuffer(100 * 2 ** 20).byteLength);", none).output).toBe(`${100 * 2 ** 20}\n`);
    expect(runInEngine(own, host, overLimit, none).error).toMatch(/memory/i);
    const memory = runInEngine(own, host, exhaustMemory, none);
    expect(memory.error).toMatch(/memory/i);
    const stack = run(exhaustStack);
    expect(stack.error).toMatch(/stack/i);
  }, 30_000);

  test("a runtime made ahead of its run keeps the limits, and its time limit counts from the run", async () => {
    const own = await newQuickJSWASMModuleFromVariant(variant);
    // Made while the clock reads 0, run once it reads past the limit.
    let clock = 0;
    const ahead = freshEngine(own);
    clock = 60_000;
    expect(runInEngine(own, host, "console.log(1);", none, () => clock, ahead)).toEqual({ documents: [], active: null, output: "1\n", showWindow: true });
    expect(runInEngine(own, host, exhaustStack, none, Date.now, freshEngine(own)).error).toMatch(/stack/i);
    expect(runInEngine(own, host, overLimit, none, Date.now, freshEngine(own)).error).toMatch(/memory/i);
    const memory = runInEngine(own, host, exhaustMemory, none, Date.now, freshEngine(own));
    expect(memory.error).toMatch(/memory/i);
  }, 30_000);

  test("a thrown value keeps the output written before it", () => {
    expect(run("console.log('before'); throw new TypeError('broken');")).toEqual({ error: "broken", output: "before\n", showWindow: true });
    expect(run("throw 'plain';").error).toBe("plain");
  });
});

describe("output", () => {
  test("a write past the cap is cut and keeps its line break; later writes are dropped", () => {
    const big = ok("Editor.outputWindow.write('x'.repeat(2000000));").output;
    expect(big.length).toBe(1_048_577);
    expect(big.endsWith("x\n")).toBe(true);
    const many = ok("const w = Editor.outputWindow; w.write('y'.repeat(1048576)); for (let i = 0; i < 1e6; i++) w.write('z');").output;
    expect(many.length).toBe(1_048_577);
  }, 30_000);

  test("var_dump, console, clear, showOutput and showWindow", () => {
    const reply = ok(`var_dump({a: [1]}); console.warn("w"); console.error("e", "ignored");
      const w = Editor.outputWindow; w.showOutput = false; w.write("dropped"); w.showOutput = true;
      w.showWindow(false); w.write(w.visible + " " + w.showOutput);`);
    expect(reply.output).toBe('{\n  "a": [\n    1\n  ]\n}\nw\ne\nfalse true\n');
    expect(reply.showWindow).toBe(false);
    expect(ok("console.log('gone'); Editor.outputWindow.clear(); console.log('kept');").output).toBe("kept\n");
  });

  test("Editor and the output window are frozen", () => {
    expect(run("Editor.newFile = null;").error).toMatch(/read-only|not writable|frozen/i);
    expect(run("Editor.outputWindow.write = null;").error).toMatch(/read-only|not writable|frozen/i);
  });
});

describe("documents", () => {
  test("an unchanged document is not returned; a changed one is, with its caret", () => {
    expect(ok("Editor.activeDocument.gotoPos(0);", { active: 1, documents: [doc({ text: "abc" })] }).documents).toEqual([]);
    const reply = ok("const d = Editor.activeDocument; d.gotoPos(1); d.write('X\\r\\nY');", { active: 1, documents: [doc({ text: "abc" })] });
    expect(reply.documents).toEqual([{ id: 1, text: "aX\nYbc", anchor: 4, head: 4 }]);
  });

  test("newFile twice gives -1 and -2, the second active", () => {
    const reply = ok("Editor.newFile().write('one'); Editor.newFile(); Editor.outputWindow.write(Editor.activeDocumentIdx + ' ' + Editor.document.length);");
    expect(reply.documents).toEqual([{ id: -1, text: "one", anchor: 3, head: 3 }, { id: -2, text: "", anchor: 0, head: 0 }]);
    expect(reply.active).toBe(-2);
    expect(reply.output).toBe("2 3\n");
  });

  test("a read-only document refuses writes and nothing changes", () => {
    const input = { active: 1, documents: [doc({ text: "abc", readOnly: true }), doc({ id: 2, text: "def" })] };
    expect(run("Editor.document[1].write('x'); Editor.activeDocument.write('y');", input)).toEqual({ error: "The document is read-only.", output: "", showWindow: true });
  });

  test.each([
    ["utf8-bom", 5],
    ["utf8", 2],
    ["windows1252", 1],
    ["utf16-le", 4],
    ["utf16-be-no-bom", 2],
    ["utf32-le", 8],
  ])("currentPos after é in %s is %i", (encoding, expected) => {
    expect(ok("Editor.outputWindow.write(Editor.activeDocument.currentPos);", { active: 1, documents: [doc({ text: "é", anchor: 1, head: 1, encoding })] }).output).toBe(`${expected}\n`);
  });

  test("fileSize counts the document's own line breaks", () => {
    expect(ok("Editor.outputWindow.write(Editor.activeDocument.fileSize);", { active: 1, documents: [doc({ text: "a\nb", eol: "\r\n" })] }).output).toBe("4\n");
  });

  test("caret members and moves", () => {
    const script = `const d = Editor.activeDocument; const out = [];
      const note = () => out.push([d.currentLineNum, d.currentColumnNum, d.currentChar, JSON.stringify(d.selection)].join("|"));
      d.gotoLine(2, 3); note(); d.gotoLine(9); note(); d.gotoLine(0, 99); note(); d.gotoLine(1, 2); d.gotoLineSelect(2, 2); note();
      d.gotoPos(-5); note(); d.gotoPos(2.9); d.selectWord(); note(); d.selectLine(); note(); d.selectAll(); d.selectNone(); note();
      d.gotoPos(1); d.endOfLine(); note(); d.startOfLine(); note(); d.bottom(); note(); d.top(); d.gotoPosSelect(3); note();
      d.gotoPos(4); d.selectToTop(); note(); d.gotoLine(3); note();
      Editor.outputWindow.write(out.join(" / "));`;
    expect(ok(script, { active: 1, documents: [doc({ text: "ab_c d\nwxyz\n😀" })] }).output).toBe(
      [
        '2|3|y|""', '3|3||""', '3|3||""', '2|2|x|"b_c d\\nw"', '1|1|a|""', '1|5| |"ab_c"', '2|1|w|"ab_c d\\n"',
        '3|3||""', '1|7|\n|""', '1|1|a|""', '3|3||""', '1|4|c|"ab_"', '1|1|a|"ab_c"', '3|1|😀|""',
      ].join(" / ") + "\n",
    );
  });

  test("deleting text, to line ends and whole lines", () => {
    const script = (body: string) => ok(`const d = Editor.activeDocument; ${body}`, { active: 1, documents: [doc({ text: "one\ntwo\nthree", anchor: 5, head: 5 })] }).documents[0]?.text;
    expect(script("d.deleteText();")).toBe("one\nto\nthree");
    expect(script("d.deleteToStartOfLine();")).toBe("one\nwo\nthree");
    expect(script("d.deleteToEndOfLine();")).toBe("one\nt\nthree");
    expect(script("d.deleteLine();")).toBe("one\nthree");
    expect(script("d.bottom(); d.deleteLine();")).toBe("one\ntwo");
    expect(script("d.gotoPos(0); d.gotoPosSelect(4); d.deleteText();")).toBe("two\nthree");
  });
});

describe("find and replace", () => {
  const replace = (text: string, body: string, fields: Partial<ScriptSnapshot> = {}) =>
    ok(`const d = Editor.activeDocument; const f = d.findReplace; ${body}`, { active: 1, documents: [doc({ text, ...fields })] });

  test("find down wraps to the first match of the document", () => {
    const reply = replace("cat dog cat", "Editor.outputWindow.write(f.find('cat') + ' ' + f.find('CAT') + ' ' + f.find('bird'));", { anchor: 9, head: 9 });
    expect(reply.output).toBe("true true false\n");
    expect(reply.documents).toEqual([{ id: 1, text: "cat dog cat", anchor: 8, head: 11 }]);
  });

  test("find up, match case, whole words and all documents", () => {
    const input = { active: 1, documents: [doc({ text: "Word words", anchor: 10, head: 10 }), doc({ id: 2, text: "no\nword" })] };
    const reply = ok(`const f = Editor.activeDocument.findReplace; f.matchCase = true; f.matchWord = true; f.mode = 2;
      Editor.outputWindow.write(f.find("word"));`, input);
    expect(reply.active).toBe(2);
    expect(reply.documents).toEqual([{ id: 2, text: "no\nword", anchor: 3, head: 7 }]);
    const up = ok(`const f = Editor.activeDocument.findReplace; f.searchDown = false; f.find("w"); f.find("w");`, input);
    expect(up.documents).toEqual([{ id: 1, text: "Word words", anchor: 0, head: 1 }]);
  });

  test("an empty match is not found twice at the same place", () => {
    const reply = replace("ab", "f.regExp = true; const at = []; for (let i = 0; i < 4; i++) { f.find('x*'); at.push(d.currentColumnNum); } Editor.outputWindow.write(at.join(','));");
    expect(reply.output).toBe("1,2,3,1\n");
  });

  test.each([
    ["whole match, groups, dollar, missing groups", "(a)(b)", "[$&|$2$1|$$|$3|$0]", "[ab|ba|$|$3|$0]"],
    ["twelve with one group is group one then 2", "(a)b", "$12", "a2"],
    ["twelve with twelve groups", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "$12", "l"],
    ["an unmatched group is empty", "(a)|(z)", "<$2>", "<>"],
  ])("replacement tokens: %s", (_name, pattern, replacement, expected) => {
    const reply = replace("abcdefghijkl", `f.regExp = true; f.replaceAll = true; f.replace(${JSON.stringify(pattern)}, ${JSON.stringify(replacement)});`);
    expect(reply.documents[0]!.text.startsWith(expected)).toBe(true);
  });

  test("preserveCase follows the match's case", () => {
    const reply = replace("FOO foo Foo fOO 12", "f.replaceAll = true; f.preserveCase = true; Editor.outputWindow.write(f.replace('foo', 'bar'));");
    expect(reply.documents[0]!.text).toBe("BAR bar Bar bar 12");
    expect(reply.output).toBe("4\n");
  });

  test("replace without replaceAll takes the nearest match and puts the caret after it", () => {
    const reply = replace("a a a", "f.replace('a', 'bb');", { anchor: 1, head: 1 });
    expect(reply.documents).toEqual([{ id: 1, text: "a bb a", anchor: 4, head: 4 }]);
  });

  test("replace in a selection and in columns", () => {
    expect(replace("xx xx xx", "f.mode = 1; f.replaceAll = true; f.replace('x', 'y');", { anchor: 2, head: 6 }).documents[0]!.text).toBe("xx yy xx");
    const columns = replace("abab\nab", "f.searchInColumn = true; f.fromCol = 1; f.toCol = 4; f.replaceAll = true; f.replace('ab', '-');");
    expect(columns.documents[0]!.text).toBe("ab-\nab");
  });

  test.each([
    ["overlapping occurrences", "aaaaa", "aa", "b", {}, "bba", 2],
    ["a replacement with dollar tokens stays as written", "x.x", ".", "$&$1", {}, "x$&$1x", 1],
    ["a term with a surrogate pair", "a\u{1F600}b\u{1F600}", "\u{1F600}", "-", {}, "a-b-", 2],
    ["a term with a line break", "a\nb\nc", "\r\n", "+", {}, "a+b+c", 2],
    ["case matters", "Ab ab AB", "ab", "x", {}, "Ab x AB", 1],
    ["inside a selection", "ab ab ab", "ab", "x", { anchor: 1, head: 8 }, "ab x x", 2],
    ["no occurrence", "abc", "z", "x", {}, "abc", 0],
  ])("replace all of case-sensitive plain text: %s", (_name, text, term, replacement, selection, expected, count) => {
    const script = (regExp: boolean) => `f.matchCase = true; f.replaceAll = true; f.mode = ${"anchor" in selection ? 1 : 0}; f.regExp = ${regExp};
      Editor.outputWindow.write(f.replace(${JSON.stringify(regExp ? term.replace(/[.*+?^${}()|[\]\\]/g, "\\$&").replace(/\r\n/g, "\n") : term)}, ${JSON.stringify(regExp ? replacement.replace(/\$/g, "$$$$") : replacement)}));`;
    const plain = replace(text, script(false), selection);
    const pattern = replace(text, script(true), selection);
    expect(plain.output).toBe(`${count}\n`);
    expect(plain.documents).toEqual(pattern.documents);
    expect(plain.documents[0]?.text ?? text).toBe(expected);
  });

  test("text with a hyphen or other punctuation is found without Match case and as a whole word", () => {
    const text = "see foo-bar, FOO-BAR and --flags (a+b)";
    const found = replace(text, "f.matchCase = false; Editor.outputWindow.write(f.find('foo-bar') + ' ' + f.find('--FLAGS'));");
    expect(found.output).toBe("true true\n");
    expect(found.documents).toEqual([{ id: 1, text, anchor: 25, head: 32 }]);
    const replaced = replace(text, "f.matchWord = true; f.replaceAll = true; Editor.outputWindow.write(f.replace('foo-bar', 'x') + ' ' + f.replace('(a+b)', 'y'));");
    expect(replaced.output).toBe("2 1\n");
    expect(replaced.documents[0]!.text).toBe("see x, x and --flags y");
  });

  test("a read-only target of a replace fails", () => {
    expect(run("Editor.activeDocument.findReplace.replace('a', 'b');", { active: 1, documents: [doc({ text: "a", readOnly: true })] }).error).toBe("The document is read-only.");
  });
});
