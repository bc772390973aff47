import { describe, expect, test } from "vitest";
import { deleteQuestion, folderPathOf, parseExtensions, registeredText } from "./rules";

describe("active-file rules", () => {
  test.each([
    ["/a.txt", "/"],
    ["/dir/a.txt", "/dir"],
    ["/dir/sub/a.txt", "/dir/sub"],
  ])("the folder path of %s is %s", (path, folder) => expect(folderPathOf(path)).toBe(folder));

  test("typed extensions are split and dotted", () => {
    expect(parseExtensions("txt; log md")).toEqual([".txt", ".log", ".md"]);
    expect(parseExtensions(" ,.csv,,json ; ")).toEqual([".csv", ".json"]);
    expect(parseExtensions("")).toEqual([]);
  });

  test("the delete question names unsaved edits", () => {
    expect(deleteQuestion("a.txt", false)).toBe("Move a.txt to the Trash and close its tab?");
    expect(deleteQuestion("a.txt", true)).toBe("Move a.txt to the Trash and close its tab?\n\nThe tab has unsaved edits, which will be discarded.");
  });

  test("the registration message", () => {
    expect(registeredText(2)).toBe("Brightquill registered. Choose your defaults in your desktop's settings.");
    expect(registeredText(0)).toBe("Brightquill removed from the registered app list.");
  });
});
