import { expect, test } from "vitest";
import { readTemplates, writeTemplates } from "./store";

test("reading keeps records whose name and text are strings; smart is on only for true", () => {
  localStorage.setItem(
    "brightquill-text-templates",
    JSON.stringify([{ name: "a", text: "x", smart: true }, { name: 1, text: "y" }, null, { name: "b", text: "z", smart: "yes" }, { name: "c" }]),
  );
  expect(readTemplates()).toEqual([
    { name: "a", text: "x", smart: true },
    { name: "b", text: "z", smart: false },
  ]);
  writeTemplates([{ name: "n", text: "t", smart: false }]);
  expect(JSON.parse(localStorage.getItem("brightquill-text-templates")!)).toEqual([{ name: "n", text: "t", smart: false }]);
});
