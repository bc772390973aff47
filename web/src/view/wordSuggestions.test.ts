import { autocompletion, currentCompletions, startCompletion, type CompletionContext } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, test } from "vitest";
import { cutAt, suggestWords, windowStart, wordResult } from "./wordSuggestions";

/** The labels the completion list shows for the words before the end of `text`. */
async function listed(text: string): Promise<string[]> {
  const source = (context: CompletionContext) => {
    const word = context.matchBefore(/[\p{L}\p{N}_][\p{L}\p{M}\p{N}_]*/u)!;
    return wordResult(word.from, word.to - word.from, suggestWords(text.slice(0, word.from), word.text, false));
  };
  const view = new EditorView({
    state: EditorState.create({ doc: text, selection: { anchor: text.length }, extensions: autocompletion({ override: [source] }) }),
    parent: document.body,
  });
  try {
    startCompletion(view);
    for (let i = 0; i < 50 && currentCompletions(view.state).length === 0; i++) await new Promise((resolve) => setTimeout(resolve, 10));
    return currentCompletions(view.state).map((option) => option.label);
  } finally {
    view.destroy();
  }
}

describe("word suggestions", () => {
  test("nearest first, each once, case ignored, never the typed word", () => {
    expect(suggestWords("alpha Alpine alps beta alpha al", "al", false)).toEqual(["alpha", "alps", "Alpine"]);
    expect(suggestWords("al al al", "al", false)).toEqual([]);
  });

  test("the completion list keeps the nearest-first order, whatever the case of the words", async () => {
    expect(await listed("apex banana apricot apple ap")).toEqual(["apple", "apricot", "apex"]);
    expect(await listed("Apex apricot APPLE aPt ap")).toEqual(["aPt", "APPLE", "apricot", "Apex"]);
  });

  test("words may hold combining marks and digits but start with a letter, digit or underscore", () => {
    expect(suggestWords("cafe\u0301 caf9 _caf", "caf", false)).toEqual(["caf9", "cafe\u0301"]);
    expect(suggestWords("x _under", "_u", false)).toEqual(["_under"]);
  });

  test("at most 200 words", () => {
    const text = Array.from({ length: 300 }, (_, i) => `w${i}`).join(" ");
    const words = suggestWords(text, "w", false);
    expect(words).toHaveLength(200);
    expect(words[0]).toBe("w299");
  });

  test("the window never starts inside a character and a cut first word is skipped", () => {
    const text = "x😀abc abd";
    // 3 units before "abc": the window would start on the low surrogate of the emoji.
    const start = windowStart(text, text.length, text.length - 2);
    expect(start).toBe(3);
    expect(cutAt(text, 3)).toBe(false);
    const plain = "zzabc abd ab";
    expect(cutAt(plain, 2)).toBe(true);
    expect(suggestWords(plain.slice(2, 10), "ab", true)).toEqual(["abd"]);
  });
});
