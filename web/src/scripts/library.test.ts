import { afterEach, expect, test } from "vitest";
import { settings } from "../settings/store";
import { addSavedScript, removeSavedScript, savedScriptId, savedScripts } from "./library";

afterEach(() => settings().remove("script-library"));

test.each([
  ["not JSON", "{oops"],
  ["not a list", '{"a": 1}'],
  ["entries that are not texts", '[1, null, "/s/a.js", {"path": "/s/b.js"}, ""]'],
])("a stored library with %s keeps only its paths", (_name, stored) => {
  settings().setText("script-library", stored);
  expect(savedScripts()).toEqual(stored.includes("/s/a.js") ? ["/s/a.js"] : []);
});

test("paths are added once by their normalised form, with case kept apart", () => {
  expect(addSavedScript("/s/a.js")).toBe(true);
  expect(addSavedScript("/s//./a.js")).toBe(false);
  expect(addSavedScript("/s/A.js")).toBe(true);
  expect(savedScripts()).toEqual(["/s/a.js", "/s/A.js"]);
  expect(savedScriptId("/s//a.js")).toBe("Run script: /s/a.js");
  removeSavedScript("/s/a.js");
  expect(savedScripts()).toEqual(["/s/A.js"]);
});
