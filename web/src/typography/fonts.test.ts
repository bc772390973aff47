import { describe, expect, test } from "vitest";
import { fixedSize, fontStack, printFont, readFontSettings, startZoom, validFamily, WheelSum, zoomStep } from "./fonts";

describe("fonts", () => {
  test("a family of 81 characters is refused, 80 accepted, and control characters never", () => {
    expect(validFamily("a".repeat(81))).toBeUndefined();
    expect(validFamily(` ${"a".repeat(80)} `)).toBe("a".repeat(80));
    expect(validFamily("Mono\u0007")).toBeUndefined();
    expect(validFamily("   ")).toBeUndefined();
  });

  test("the stack quotes the family as a style string", () => {
    expect(fontStack('Foo", x; }')).toBe('"Foo\\", x; }", Consolas, "Cascadia Mono", "Liberation Mono", monospace');
    expect(fontStack("Back\\slash")).toBe('"Back\\\\slash", Consolas, "Cascadia Mono", "Liberation Mono", monospace');
  });

  test.each([
    ["unreadable", "x"],
    ["a size out of range", { editor: { family: "A", size: 35, weight: "normal" } }],
    ["an unknown weight", { editor: { family: "A", size: 12, weight: "light" } }],
    ["ligatures on", { editor: { family: "A", size: 12, weight: "normal", ligatures: true } }],
    ["an untrimmed family", { editor: { family: " A", size: 12, weight: "normal" } }],
  ])("%s gives the default editor font", (_name, stored) => {
    expect(readFontSettings(stored).editor).toEqual({ family: "Consolas", size: 14, weight: "normal" });
  });

  test("the printer font is derived at 0.75 when absent; an invalid one reads as absent", () => {
    const settings = readFontSettings({ editor: { family: "A", size: 16, weight: "bold" }, print: { family: "B", size: 50, weight: "normal" } });
    expect(settings.print).toBeUndefined();
    expect(printFont(settings)).toEqual({ family: "A", size: 12, weight: "bold" });
  });
});

describe("zoom", () => {
  test("with the editor font at 14 and the fixed at 16, two steps in give 16 and 18", () => {
    const settings = readFontSettings({ editor: { family: "A", size: 14, weight: "normal" }, fixed: { family: "B", size: 16, weight: "normal" } });
    const zoom = zoomStep(zoomStep(14, 1), 1);
    expect([zoom, fixedSize(settings, zoom)]).toEqual([16, 18]);
  });

  test("zoom stays within 9 to 34 and a stored 40 is ignored", () => {
    expect(zoomStep(34, 1)).toBe(34);
    expect(zoomStep(9, -1)).toBe(9);
    expect(startZoom("40", 12)).toBe(12);
    expect(startZoom("20", 12)).toBe(20);
    expect(startZoom("020", 12)).toBe(12);
  });
});

describe("the wheel sum", () => {
  const run = (events: Array<[number, number, number]>) => {
    const sum = new WheelSum();
    return events.map(([deltaY, deltaMode, time]) => sum.add({ deltaY, deltaMode, time }));
  };
  test("four 10 px events within 200 ms of each other make one step in", () => {
    expect(run([[-10, 0, 0], [-10, 0, 150], [-10, 0, 300], [-10, 0, 450]])).toEqual([0, 0, 0, 1]);
  });
  test("a gap of 250 ms restarts the sum", () => {
    expect(run([[-10, 0, 0], [-10, 0, 100], [-10, 0, 200], [-10, 0, 450], [-10, 0, 500]])).toEqual([0, 0, 0, 0, 0]);
  });
  test("a change of direction restarts the sum", () => {
    expect(run([[-30, 0, 0], [10, 0, 10], [30, 0, 20]])).toEqual([0, 0, -1]);
  });
  test("line deltas count 40 each", () => {
    expect(run([[1, 1, 0], [-1, 1, 500]])).toEqual([-1, 1]);
  });
});
