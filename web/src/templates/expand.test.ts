import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { expand, fileNameParts, placeholders, tokenize } from "./expand";
import { expansionTransaction } from "./ranges";

const context = { now: new Date(2026, 0, 5, 7, 8, 9), name: "notes.txt", path: "/home/u/notes.txt", longDate: () => "January 5, 2026" };
const values = new Map<string, string>();

describe("smart template syntax", () => {
  test.each([
    ["Dear [+name|Sir|Madam+],^", [{ kind: "text", text: "Dear " }, { kind: "field", name: "name", choices: ["Sir", "Madam"] }, { kind: "text", text: "," }, { kind: "caret" }]],
    // A field may not hold "]" or a line break: the text stays as written.
    ["[+a]b+]", [{ kind: "text", text: "[+a]b+]" }]],
    ["[+a\nb+]", [{ kind: "text", text: "[+a\nb+]" }]],
    ["^^", [{ kind: "text", text: "^" }]],
    ["a^^^b", [{ kind: "text", text: "a^" }, { kind: "caret" }, { kind: "text", text: "b" }]],
    ["[TIME][time][$replace$]", [{ kind: "variable", name: "TIME" }, { kind: "text", text: "[time]" }, { kind: "variable", name: "$replace$" }]],
  ])("%j", (text, tokens) => {
    expect(tokenize(text)).toEqual(tokens);
  });

  test("a name asked once with its choices as suggestions, filled everywhere", () => {
    const tokens = tokenize("[+who|Sir+] and [+who|Madam+] [+x+]");
    expect(placeholders(tokens)).toEqual([
      { name: "who", suggestions: ["who", "Sir", "Madam"] },
      { name: "x", suggestions: ["x"] },
    ]);
    expect(expand(tokens, new Map([["who", "Ann"], ["x", "1"]]), context, "")).toEqual({ text: "Ann and Ann 1" });
  });

  test("the first caret mark places the caret; later marks vanish; ^^ does not move it", () => {
    expect(expand(tokenize("Dear [+name|Sir|Madam+],^ ^x^^"), new Map([["name", "Bo"]]), context, "")).toEqual({ text: "Dear Bo, x^", caret: 8 });
    expect(expand(tokenize("a^^b"), values, context, "")).toEqual({ text: "a^b" });
  });

  test("dates, time and file name variables", () => {
    const text = "[DATE_DMY]|[DATE_MDY]|[DATE_TEXT]|[TIME]|[FULL_FILE_NAME]|[FILE_PATH]|[FILE_NAME]|[FILE_EXTENSION]|[FILE_EXTENSION_NP]|[$REPLACE$]";
    expect(expand(tokenize(text), values, context, "sel").text).toBe(
      "05/01/2026|01/05/2026|January 5, 2026|07:08:09|/home/u/notes.txt|/home/u/|notes|.txt|txt|SEL",
    );
    const unsaved = { ...context, name: "Untitled 2", path: null };
    expect(expand(tokenize("[FULL_FILE_NAME]|[FILE_PATH]|[FILE_EXTENSION]"), values, unsaved, "").text).toBe("Untitled 2||");
  });

  test.each([
    [".bashrc", { stem: ".bashrc", extension: "" }],
    ["a.tar.gz", { stem: "a.tar", extension: ".gz" }],
    ["Makefile", { stem: "Makefile", extension: "" }],
    ["a.", { stem: "a", extension: "." }],
  ])("file name parts of %s", (name, parts) => {
    expect(fileNameParts(name)).toEqual(parts);
  });

  test("with two carets $replace$ takes each range's own text, in one transaction", () => {
    const state = EditorState.create({
      doc: "one two",
      extensions: EditorState.allowMultipleSelections.of(true),
      selection: EditorSelection.create([EditorSelection.range(0, 3), EditorSelection.range(4, 7)]),
    });
    const next = state.update(expansionTransaction(state, tokenize("<[$replace$]>^!"), values, context)).state;
    expect(next.doc.toString()).toBe("<one>! <two>!");
    expect(next.selection.ranges.map((r) => r.head)).toEqual([5, 12]);
  });

  test("completion replaces the typed word and sees an empty selection text", () => {
    const state = EditorState.create({ doc: "x sig", selection: EditorSelection.cursor(5) });
    const next = state.update(expansionTransaction(state, tokenize("[[$replace$]^]"), values, context, { from: 2, to: 5 })).state;
    expect(next.doc.toString()).toBe("x []");
    expect(next.selection.main.head).toBe(3);
  });
});
