import { describe, expect, it } from "vitest";
import type { MacroStep } from "./steps";
import { macroToText, textToMacro } from "./textForm";

const flags = { caseSensitive: false, regexp: false, wholeWord: false };

describe("the macro text form", () => {
  it("reads back every kind of step it writes", () => {
    const steps: MacroStep[] = [
      { kind: "key", key: "End" },
      { kind: "key", key: "Ctrl+Shift+Down" },
      { kind: "text", text: "a \"quoted\"\n\tline" },
      { kind: "command", id: "Find", search: { search: "x", replace: "", ...flags, regexp: true, scope: "selected", columns: "4-12", dialect: "unix", preserveCase: true }, answers: ["5", ""] },
      { kind: "command", id: "Sort lines ascending" },
      { kind: "find", op: "next", search: "a", replace: "", ...flags, caseSensitive: true },
      { kind: "find", op: "replaceAll", search: "a", replace: "b", ...flags, literal: true },
      { kind: "find", op: "selectAll", search: "\\d", replace: "", ...flags, regexp: true, wholeWord: true },
      { changes: [{ from: -2, to: 0, insert: "x" }], ranges: [{ anchor: 1, head: -1 }], main: 0 },
    ];
    const text = macroToText(steps);
    expect(text.split("\n").slice(3, 7)).toEqual([
      "Command Find",
      'Search {"search":"x","regex":true,"scope":"selected","columns":"4-12","preserveCase":true,"dialect":"unix"}',
      'Answer "5"',
      'Answer ""',
    ]);
    expect(textToMacro(text)).toEqual(steps);
  });

  it("skips blank lines and comments and takes keywords in any case", () => {
    expect(textToMacro('# add a semicolon\n\nKEY End\n  type ";"  \nkey Down\n')).toEqual([
      { kind: "key", key: "End" },
      { kind: "text", text: ";" },
      { kind: "key", key: "Down" },
    ]);
  });

  it.each([
    ["Type hello", 'Line 1: Type needs JSON, such as "text".'],
    ["Type 5", 'Line 1: Type needs quoted text, such as "hello".'],
    ['Key End\nAnswer "5"', "Line 2: An Answer goes right after the Command whose dialog it fills in."],
    ["Command Go to line…\nAnswer 5", 'Line 2: Answer needs quoted text, such as "5".'],
    ["Command X\n" + 'Answer "1"\n'.repeat(21), "Line 22: A command takes at most 20 answers."],
    ['Search {"search":"x"}', "Line 1: A Search goes right after the Command that searches."],
    ['Command Find\nSearch {"search":"x"}\nSearch {"search":"y"}', "Line 3: A command takes one Search."],
    ['Command Find\nSearch "x"', 'Line 2: Give the search as JSON, such as {"search": "x"}.'],
    ['Command Find\nSearch {"search":"x","columns":"4-2"}', 'Line 2: This search is incomplete or invalid. A scope is "selected" or "tabs"; columns look like "4-12"; a dialect is "tessera" or "unix".'],
    ["FindNext {search", 'Line 1: FindNext needs JSON, such as {"search": "x"}.'],
    ['FindNext ["x"]', 'Line 1: Give the search as JSON, such as {"search": "x"}.'],
    ['FindNext {"search":""}', "Line 1: This step is incomplete or invalid."],
    ["Key Ctrl+ Down", "Line 1: This step is incomplete or invalid."],
    ["Press the End key on every line now", "Line 1: “Press the End key on every lin” isn’t a step. Use Key, Type, Command, Answer, Search, FindNext, FindPrevious, Replace, ReplaceAll, SelectAllMatches or Edit."],
    ["# only a comment", "The macro has no steps."],
    [`Type ${JSON.stringify("x".repeat(524_281))}`, "The macro is too long."],
  ])("refuses %j", (text, message) => {
    expect(() => textToMacro(text)).toThrow(message);
  });
});
