import { afterEach, describe, expect, it, vi } from "vitest";
import { installMessageLine, runCommand, showMessage } from "./messageLine";
import { clearsMessage, type PageInput } from "./messageRules";

const field = {};
const other = {};
const key = (k: string, target: unknown = other): PageInput => ({ type: "key", key: k, target });

describe("message clearing rules", () => {
  it.each<[string, { shownAt: number; keepFocus: unknown } | null, PageInput, number, boolean]>([
    ["a key press after 250 ms", { shownAt: 0, keepFocus: null }, key("a"), 250, true],
    ["a key press 100 ms after the message", { shownAt: 0, keepFocus: null }, key("a"), 100, false],
    ["a pointer press 249 ms after", { shownAt: 0, keepFocus: null }, { type: "pointer" }, 249, false],
    ["a pointer press later", { shownAt: 0, keepFocus: null }, { type: "pointer" }, 1000, true],
    ["Shift", { shownAt: 0, keepFocus: null }, key("Shift"), 1000, false],
    ["Control", { shownAt: 0, keepFocus: null }, key("Control"), 1000, false],
    ["Alt", { shownAt: 0, keepFocus: null }, key("Alt"), 1000, false],
    ["Meta", { shownAt: 0, keepFocus: null }, key("Meta"), 1000, false],
    ["Caps Lock", { shownAt: 0, keepFocus: null }, key("CapsLock"), 1000, false],
    ["typing in the keep-focus field", { shownAt: 0, keepFocus: field }, key("x", field), 1000, false],
    ["Enter in the keep-focus field", { shownAt: 0, keepFocus: field }, key("Enter", field), 1000, true],
    ["Escape in the keep-focus field", { shownAt: 0, keepFocus: field }, key("Escape", field), 1000, true],
    ["Tab in the keep-focus field", { shownAt: 0, keepFocus: field }, key("Tab", field), 1000, true],
    ["typing elsewhere with a keep-focus field", { shownAt: 0, keepFocus: field }, key("x", other), 1000, true],
    ["a pointer press with a keep-focus field", { shownAt: 0, keepFocus: field }, { type: "pointer" }, 1000, true],
    ["no message", null, key("a"), 1000, false],
  ])("%s clears: %s", (_, message, input, now, expected) => {
    expect(clearsMessage(message, input, now)).toBe(expected);
  });
});

describe("message line", () => {
  afterEach(() => vi.restoreAllMocks());

  it("shows a failed command's text and clears on a later key press but not on Shift", async () => {
    const line = document.createElement("span");
    document.body.append(line);
    installMessageLine(line);
    let now = 1000;
    vi.spyOn(performance, "now").mockImplementation(() => now);

    await runCommand(() => Promise.reject("File changed on disk. Use Save As to keep your edits."));
    expect(line.textContent).toBe("File changed on disk. Use Save As to keep your edits.");
    expect(line.title).toBe(line.textContent);

    now += 100;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    expect(line.textContent).not.toBe("");
    now += 1000;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Shift" }));
    expect(line.textContent).not.toBe("");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    expect(line.textContent).toBe("");
    expect(line.title).toBe("");

    await runCommand(() => {
      throw new Error("Select a regular file.");
    });
    expect(line.textContent).toBe("Select a regular file.");
    showMessage("Saved.");
    now += 300;
    window.dispatchEvent(new MouseEvent("click"));
    expect(line.textContent).toBe("");
  });
});
