import { languages } from "@codemirror/language-data";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { crumbLabel, enclosingBlockLines } from "./blocks";
import { pathCrumbs } from "./breadcrumbs";

describe("crumbLabel", () => {
  it.each([
    ["export class Shape {", "Shape"],
    ["## Usage", "Usage"],
    ['  "name": {', "name"],
    ["- build-step: x", "build-step"],
    ["key:: value", "key:: value"],
    ["  async render(props: Props): Promise<void> {", "render"],
    ["  public static int Count(int a, int b) {", "Count"],
    ["  if (ready) {", "if (ready)"],
    ["<section class='x'>", "<section>"],
    ["  {", "{"],
    ["   ", "…"],
    [`${"x".repeat(50)} {`, `${"x".repeat(39)}…`],
  ])("%s → %s", (line, label) => {
    expect(crumbLabel(line)).toBe(label);
  });
});

describe("pathCrumbs", () => {
  it.each([
    ["/home/me/src/a.ts", ["home", "me", "src", "a.ts"]],
    ["sftp://me@host:22/srv/www/index.html", ["sftp://me@host:22", "srv", "www", "index.html"]],
    ["/odd\\name/b.txt", ["odd\\name", "b.txt"]],
  ])("%s", (path, crumbs) => {
    expect(pathCrumbs(path)).toEqual(crumbs);
  });
});

it("finds the blocks around a position from the language's folding", async () => {
  const support = await languages.find((l) => l.name === "JavaScript")!.load();
  const text = "class Shape {\n  area() {\n    return 1;\n  }\n}\nconst x = 1;\n";
  const created = EditorState.create({ doc: text, extensions: [support] });
  // A busy machine may cut the first parse short; the rest of it goes on in the
  // state's parse context, and a transaction carries the whole tree into the state.
  ensureSyntaxTree(created, created.doc.length, 5000);
  const state = created.update({}).state;
  expect(syntaxTree(state).length).toBe(text.length);
  const inside = text.indexOf("return");
  expect(enclosingBlockLines(state, inside, 8)).toEqual([1, 2]);
  expect(enclosingBlockLines(state, inside, 1)).toEqual([2]);
  expect(enclosingBlockLines(state, text.indexOf("const"), 8)).toEqual([]);
});
