import { describe, expect, it } from "vitest";
import { labelMark, nextEnabled, placeAtPointer, placeBelow } from "./menuLayout";

const viewport = { width: 800, height: 600 };
const menu = { width: 200, height: 300 };
const anchor = { left: 100, top: 40, right: 160, bottom: 60 };

describe("popup menu placement", () => {
  it.each([
    ["at the pointer", { x: 300, y: 100 }, { left: 300, top: 100 }],
    ["kept inside at the right and bottom", { x: 790, y: 590 }, { left: 600, top: 300 }],
    ["at the anchor's lower-left without a position", null, { left: 100, top: 60 }],
  ])("%s", (_, point, expected) => {
    expect(placeAtPointer(point, anchor, menu, viewport)).toEqual(expected);
  });

  it("puts a below menu under the anchor with right edges aligned and a height limit", () => {
    expect(placeBelow({ left: 500, top: 0, right: 780, bottom: 30 }, menu, viewport)).toEqual({
      left: 580,
      top: 30,
      maxHeight: 566,
    });
    expect(placeBelow({ left: 10, top: 0, right: 60, bottom: 30 }, menu, viewport).left).toBe(0);
    const low = placeBelow({ left: 500, top: 530, right: 780, bottom: 550 }, menu, viewport);
    expect(low.maxHeight).toBe(120);
    expect(low.top).toBe(480);
  });
});

describe("menu labels and keys", () => {
  it.each([
    ["✓ Word wrap", "checked", "Word wrap"],
    [" Word wrap", "unchecked", "Word wrap"],
    ["● Dark", "chosen", "Dark"],
    ["\u00a0Light", "unchosen", "Light"],
    ["Close", undefined, "Close"],
  ])("%j has mark %j", (label, mark, text) => {
    expect(labelMark(label)).toEqual({ mark, text });
  });

  it("moves between enabled items, wrapping", () => {
    const enabled = [false, true, false, true];
    expect(nextEnabled(enabled, -1, 1)).toBe(1);
    expect(nextEnabled(enabled, 1, 1)).toBe(3);
    expect(nextEnabled(enabled, 3, 1)).toBe(1);
    expect(nextEnabled(enabled, 1, -1)).toBe(3);
    expect(nextEnabled(enabled, 0, -1)).toBe(3);
    expect(nextEnabled([false, false], -1, 1)).toBe(-1);
  });
});
