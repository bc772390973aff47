import { describe, expect, it } from "vitest";
import { stepSize, validColumns, validRecording, validStep } from "./steps";

const search = { search: "x", replace: "", caseSensitive: false, regexp: false, wholeWord: false };
const edit = (changes: unknown[], ranges: unknown[] = [{ anchor: 0, head: 0 }], main: unknown = 0) => ({ changes, ranges, main });

describe("macro steps", () => {
  it.each([
    ["an edit with changes in order", edit([{ from: 0, to: 1, insert: "a" }, { from: 1, to: 3, insert: "" }]), true],
    ["an edit whose change starts before the previous one's end", edit([{ from: 0, to: 3, insert: "" }, { from: 2, to: 4, insert: "" }]), false],
    ["an edit with from after to", edit([{ from: 2, to: 1, insert: "" }]), false],
    ["an edit with an unsafe integer", edit([{ from: 0, to: 2 ** 53, insert: "" }]), false],
    ["an edit with a fractional head", edit([], [{ anchor: 0, head: 0.5 }]), false],
    ["an edit without ranges", edit([], []), false],
    ["an edit whose main is past its ranges", edit([], [{ anchor: 0, head: 0 }], 1), false],
    ["an edit whose insert is not text", edit([{ from: 0, to: 0, insert: 5 }]), false],
    ["a kind-less edit with negative positions", edit([{ from: -3, to: -1, insert: "" }], [{ anchor: -3, head: -3 }]), true],
    ["a key", { kind: "key", key: "Ctrl+Shift+Down" }, true],
    ["a key with a space", { kind: "key", key: "Ctrl+ Down" }, false],
    ["a key of 41 characters", { kind: "key", key: "K".repeat(41) }, false],
    ["an empty text", { kind: "text", text: "" }, false],
    ["a command with 20 answers", { kind: "command", id: "Go to line…", answers: Array(20).fill("1") }, true],
    ["a command with 21 answers", { kind: "command", id: "Go to line…", answers: Array(21).fill("1") }, false],
    ["a command with a search", { kind: "command", id: "Find", search: { ...search, scope: "selected", columns: "4-12" } }, true],
    ["a command with columns 4-2", { kind: "command", id: "Find", search: { ...search, columns: "4-2" } }, false],
    ["a command with an unknown scope", { kind: "command", id: "Find", search: { ...search, scope: "files" } }, false],
    ["a command with an empty id", { kind: "command", id: "" }, false],
    ["a find step", { kind: "find", op: "replaceAll", ...search, literal: true }, true],
    ["a find step with an unknown op", { kind: "find", op: "count", ...search }, false],
    ["an unknown kind", { kind: "mouse" }, false],
  ])("%s", (_name, step, valid) => {
    expect(validStep(step)).toBe(valid);
  });

  it.each([
    ["4", true], ["4-", true], ["4-12", true], ["4-4", true], ["4-2", false], ["04", false], ["12345678", false], ["", false], ["-4", false],
  ])("columns %j", (text, valid) => expect(validColumns(text)).toBe(valid));

  it("sizes steps and refuses recordings past 512 KiB or 5,000 steps", () => {
    expect(stepSize({ changes: [{ from: 0, to: 0, insert: "abc" }], ranges: [{ anchor: 0, head: 0 }], main: 0 })).toBe(36 * 2 + 3);
    expect(stepSize({ kind: "command", id: "Find", search, answers: ["ab"] })).toBe(4 + 8 + 61 + 10);
    expect(validRecording([{ kind: "text", text: "x".repeat(524_280) }])).toBe(true);
    expect(validRecording([{ kind: "text", text: "x".repeat(524_281) }])).toBe(false);
    expect(validRecording(Array(5000).fill({ kind: "key", key: "End" }))).toBe(true);
    expect(validRecording(Array(5001).fill({ kind: "key", key: "End" }))).toBe(false);
    expect(validRecording([])).toBe(false);
  });
});
