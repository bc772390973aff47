import { describe, expect, test } from "vitest";
import { lineEndMark } from "./marks";

describe("line-ending marks", () => {
  test.each([
    ["\r\n", false, "¶"],
    ["\r", false, "±"],
    ["\n", false, "¬"],
    ["\n", true, "↵"],
  ] as const)("%j (mixed %s) shows %s", (eol, mixed, mark) => expect(lineEndMark(eol, mixed)).toBe(mark));
});
