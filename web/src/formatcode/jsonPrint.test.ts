import { describe, expect, it } from "vitest";
import { readJson } from "../json/reader";
import { printJson } from "./jsonPrint";

describe("printJson", () => {
  const source = '{ "n": [1.0, 1e400, -0], "s": "\\u00e9", "e": {}, "a": [], "k": {"b": true, "a": null} }';

  it("formats with the unit, keys in their order and every token as written", () => {
    expect(printJson(readJson(source), "\t")).toBe(
      '{\n\t"n": [\n\t\t1.0,\n\t\t1e400,\n\t\t-0\n\t],\n\t"s": "\\u00e9",\n\t"e": {},\n\t"a": [],\n\t"k": {\n\t\t"b": true,\n\t\t"a": null\n\t}\n}',
    );
  });

  it("minifies without any whitespace", () => {
    expect(printJson(readJson(source), null)).toBe('{"n":[1.0,1e400,-0],"s":"\\u00e9","e":{},"a":[],"k":{"b":true,"a":null}}');
  });
});
