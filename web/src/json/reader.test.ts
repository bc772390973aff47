import { describe, expect, test } from "vitest";
import { JsonReadError, readJson } from "./reader";

function failure(text: string): [string, number] | "ok" {
  try {
    readJson(text);
    return "ok";
  } catch (error) {
    if (error instanceof JsonReadError) return [error.message, error.offset];
    throw error;
  }
}

describe("the own JSON reader", () => {
  test("members keep their order, duplicates and __proto__ included, and numbers their text", () => {
    expect(readJson('\ufeff{"b":1,"__proto__":2.50,"b":[true,null,"\\u0041"]}')).toEqual({
      kind: "object",
      members: [
        { key: "b", keyText: '"b"', value: { kind: "number", text: "1" } },
        { key: "__proto__", keyText: '"__proto__"', value: { kind: "number", text: "2.50" } },
        {
          key: "b",
          keyText: '"b"',
          value: {
            kind: "array",
            items: [{ kind: "literal", text: "true" }, { kind: "literal", text: "null" }, { kind: "string", value: "A", text: '"\\u0041"' }],
          },
        },
      ],
    });
  });

  test.each([
    ['"abc', ["Unterminated or invalid string.", 0]],
    ['["a\\x"]', ["Unterminated or invalid string.", 1]],
    ["[1, @]", ['Unexpected character "@".', 4]],
    ["[1,", ["The text ended where a value was expected.", 3]],
    ["[:]", ['Unexpected ":".', 1]],
    ['{"a":1', ['Expected "}" but the text ended.', 6]],
    ["[1 2]", ['Expected "," or "]" but found "2".', 3]],
    ["{1:2}", ["Expected a quoted property name.", 1]],
    ["[1,]", ["A trailing comma is not allowed.", 3]],
    [" \n", ["There is no JSON to read.", 2]],
    ["1 2", ['Unexpected "2" after the end of the JSON.', 2]],
    ['{"a" 1}', ['Expected ":" but found "1".', 5]],
    ["[01]", ['Expected "," or "]" but found "1".', 2]],
  ] as const)("%j", (text, expected) => {
    expect(failure(text)).toEqual(expected);
  });
});
