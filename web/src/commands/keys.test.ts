import { describe, expect, test } from "vitest";
import { capturable, keyText, normalizeKeyText, type KeyPress } from "./keys";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
});

describe("key text of a key press", () => {
  test.each<[string, KeyPress, string | undefined]>([
    ["modifiers in fixed order", press("ArrowUp", { ctrlKey: true, altKey: true, shiftKey: true }), "Ctrl+Alt+Shift+Up"],
    ["function key with Shift", press("F3", { shiftKey: true }), "Shift+F3"],
    ["letters in upper case", press("j", { ctrlKey: true }), "Ctrl+J"],
    ["punctuation as typed", press(";", { ctrlKey: true }), "Ctrl+;"],
    ["shifted brace", press("{", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+{"],
    ["plus key", press("+", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+Plus"],
    ["space bar", press(" ", { ctrlKey: true }), "Ctrl+Space"],
    ["meta last", press("k", { metaKey: true, shiftKey: true }), "Shift+Meta+K"],
    ["named key", press("PageDown"), "PageDown"],
    ["Ctrl+Tab", press("Tab", { ctrlKey: true }), "Ctrl+Tab"],
    ["Shift+Tab reported as Unidentified", { ...press("Unidentified", { ctrlKey: true, shiftKey: true }), code: "Tab" }, "Ctrl+Shift+Tab"],
    ...["F1", "F4", "F7", "F8", "F10", "F11", "F12"].map((f): [string, KeyPress, string] => [
      `Ctrl+Alt+${f} reported as Unidentified (a terminal-switch key)`,
      { ...press("Unidentified", { ctrlKey: true, altKey: true }), code: f },
      `Ctrl+Alt+${f}`,
    ]),
    ["Ctrl+Alt+Shift+F4 reported as Unidentified", { ...press("Unidentified", { ctrlKey: true, altKey: true, shiftKey: true }), code: "F4" }, "Ctrl+Alt+Shift+F4"],
    ["an Unidentified key of another code", { ...press("Unidentified", { ctrlKey: true }), code: "KeyA" }, undefined],
    ["an Unidentified key without a code", press("Unidentified", { ctrlKey: true, altKey: true }), undefined],
    ["an Unidentified key of a code that only looks like a function key", { ...press("Unidentified", { ctrlKey: true }), code: "F0" }, undefined],
    ["plain Tab", press("Tab"), undefined],
    ["Shift+Tab alone", press("Tab", { shiftKey: true }), undefined],
    ["Escape", press("Escape", { ctrlKey: true }), undefined],
    ["a lone modifier", press("Control", { ctrlKey: true }), undefined],
    ["dead key", press("Dead"), undefined],
    ["while composing", press("a", { isComposing: true }), undefined],
    ["with AltGr", press("@", { altGraph: true, ctrlKey: true, altKey: true }), undefined],
  ])("%s", (_name, event, expected) => {
    expect(keyText(event)).toBe(expected);
  });
});

describe("normalising written key texts", () => {
  test.each<[string, string | undefined]>([
    ["Ctrl+S", "Ctrl+S"],
    ["shift+ctrl+s", "Ctrl+Shift+S"],
    ["Alt + f12", "Alt+F12"],
    ["ctrl++", "Ctrl+Plus"],
    ["Ctrl+Shift+Plus", "Ctrl+Shift+Plus"],
    ["meta+alt+ArrowLeft", "Alt+Meta+Left"],
    ["control+pagedown", "Ctrl+PageDown"],
    ["Ctrl+;", "Ctrl+;"],
    ["insert", "Insert"],
    ["Ctrl+Ctrl+S", undefined],
    ["Ctrl+", undefined],
    ["Ctrl", undefined],
    ["Hyper+S", undefined],
    ["", undefined],
    // Names of an object literal's inherited members were once taken for modifiers and arrow keys.
    ["Ctrl+constructor", "Ctrl+constructor"],
    ["Alt+__proto__", "Alt+__proto__"],
    ["Ctrl+toString", "Ctrl+toString"],
    ["constructor+S", undefined],
    ["__proto__+Ctrl+S", undefined],
  ])("%j", (text, expected) => {
    expect(normalizeKeyText(text)).toBe(expected);
  });
});

test("the shortcut editor takes modified keys, function keys and Insert, never Alt+F4", () => {
  expect(["Alt+F4", "Q", "Ctrl", "Delete"].filter(capturable)).toEqual([]);
  expect(["F4", "Insert", "Ctrl+Shift+Q", "F12"].every(capturable)).toBe(true);
});
