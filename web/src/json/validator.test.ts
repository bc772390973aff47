import { describe, expect, test } from "vitest";
import { liveProblem } from "./liveCheck";
import { firstJsonProblem } from "./validator";

describe("the live check's validator", () => {
  test.each([
    ['{"a":1,}', 7, 'Expected a property name in double quotes, found "}"'],
    ["{a:1}", 1, 'Expected a property name in double quotes, found "a"'],
    ['{"a" 1}', 5, 'Expected ":" after the property name, found "1"'],
    ['{"a":1 "b":2}', 7, 'Expected "," or "}", found """'],
    ["[1 2]", 3, 'Expected "," or "]", found "2"'],
    ["[1,", 3, "Unexpected the end of the file"],
    ["[1,]", 3, 'Unexpected "]"'],
    ["[nul]", 4, 'Unexpected "]"'],
    ["[-x]", 2, 'Unexpected "x"'],
    ["[1.]", 3, 'Unexpected "]"'],
    ["{} x", 3, 'Unexpected "x" after the JSON value'],
    ["[01]", 2, 'Expected "," or "]", found "1"'],
    ['["\\u12g4"]', 2, "Invalid \\u escape in a string"],
    ['["\\x"]', 2, "Invalid escape in a string"],
    ['["abc', 1, "Unterminated string"],
    ['["a\tb"]', 3, "Control character in a string"],
    ["\ufeff[😀]", 2, 'Unexpected "😀"'],
  ])("%j", (text, offset, message) => {
    expect(firstJsonProblem(text)).toEqual({ offset, message });
  });

  test("valid texts, deep nesting included, have no problem", () => {
    for (const text of ['{"a":[1,-0.5e+3,"\\u00e9",true,false,null,{}]}', "\ufeff 1 ", "[".repeat(100_000) + "]".repeat(100_000)]) {
      expect(firstJsonProblem(text)).toBeNull();
    }
  });

  test("blank documents are not checked", () => {
    expect(liveProblem("   \n\t")).toBeNull();
    expect(liveProblem("\ufeff ")).toBeNull();
    expect(liveProblem("[1,]")).toEqual({ offset: 3, message: 'Unexpected "]"' });
  });
});
