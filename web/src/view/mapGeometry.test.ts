import { describe, expect, test } from "vitest";
import { lineAtFraction, lineY, mapRange, nextZoom, sampleFontSize, sampleLine, sampleRows, visibleBox } from "./mapGeometry";

describe("document map geometry", () => {
  test("a 10,000-line file at zoom 1 shows every line", () => {
    expect(mapRange(10_000, 1, 5000, 5040)).toEqual({ first: 1, count: 10_000 });
  });

  test("at zoom 16 about 625 lines around the visible part", () => {
    expect(mapRange(10_000, 16, 5000, 5040)).toEqual({ first: 4708, count: 625 });
    // ...but at least twice the visible lines.
    expect(mapRange(10_000, 16, 5000, 5399).count).toBe(800);
  });

  test("the range stays inside the document at its ends", () => {
    expect(mapRange(10_000, 16, 1, 40)).toEqual({ first: 1, count: 625 });
    expect(mapRange(10_000, 16, 9960, 10_000)).toEqual({ first: 9376, count: 625 });
    expect(mapRange(10, 16, 1, 10)).toEqual({ first: 1, count: 10 });
  });

  test("positions, sample rows and the pointer", () => {
    const range = { first: 101, count: 400 };
    expect(lineY(range, 201, 800)).toBe(200);
    expect(sampleRows(400, 800)).toBe(400);
    expect(sampleRows(5000, 800)).toBe(400);
    expect(sampleRows(3, 800)).toBe(3);
    expect(sampleLine({ first: 1, count: 5000 }, 400, 399)).toBe(4988);
    expect(sampleFontSize(800, 400)).toBe(1.5);
    expect(sampleFontSize(800, 10)).toBe(5.5);
    expect(lineAtFraction(range, 0.5)).toBe(301);
    expect(lineAtFraction(range, 1)).toBe(500);
    expect(lineAtFraction(range, -0.1)).toBe(101);
    expect(visibleBox(range, 201, 201, 800)).toEqual({ top: 200, bottom: 204 });
    expect(visibleBox(range, 201, 240, 800)).toEqual({ top: 200, bottom: 280 });
  });

  test("zoom steps through 1, 2, 4, 8, 16", () => {
    expect([nextZoom(1, 1), nextZoom(16, 1), nextZoom(1, -1), nextZoom(8, -1)]).toEqual([2, 16, 1, 4]);
  });
});
