import { describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { runFileMacro } from "./fileMacros";
import { exportMacro, fileMacroFor, importMacro, libraryKey, MacroLibrary, readFileMacroSettings, readLibrary } from "./library";
import type { MacroStep } from "./steps";

const keys: MacroStep[] = [{ kind: "key", key: "End" }];
const edits: MacroStep[] = [{ changes: [{ from: 0, to: 0, insert: ";" }], ranges: [{ anchor: 1, head: 1 }], main: 0 }];

function library(stored?: string, failWrites = false) {
  const storage = new Map<string, string>(stored === undefined ? [] : [[libraryKey, stored]]);
  const messages: string[] = [];
  let n = 0;
  const lib = new MacroLibrary({
    status: (t) => messages.push(t),
    read: (k) => storage.get(k),
    write: (k, t) => {
      if (failWrites) throw new DOMException("full", "QuotaExceededError");
      storage.set(k, t);
    },
    newId: () => `id-${++n}`,
  });
  return { lib, storage, messages };
}

describe("the macro library", () => {
  it("keeps a macro's identifier through a rename and an overwrite", () => {
    const { lib, storage, messages } = library();
    lib.saveNamed(" semi ", edits);
    expect(lib.commandId("semi")).toBe("macro:id-1");
    lib.saveNamed("semicolons", edits, "semi");
    lib.store("semicolons", keys);
    expect(lib.entries).toEqual([{ name: "semicolons", steps: keys, id: "macro:id-1" }]);
    expect(lib.nameForCommandId("macro:id-1")).toBe("semicolons");
    expect(JSON.parse(storage.get(libraryKey)!)).toEqual([["semicolons", keys, "macro:id-1"]]);
    expect(messages).toEqual(["Saved macro semi.", "Saved macro semicolons.", "Saved macro semicolons."]);
  });

  it.each([
    ["an empty name", () => library().lib.saveNamed("  ", edits), "Enter a macro name of 1–48 characters."],
    ["a 49-character name", () => library().lib.saveNamed("n".repeat(49), edits), "Enter a macro name of 1–48 characters."],
    ["no steps", () => library().lib.saveNamed("a", []), "Enter a valid recording with at least one step."],
    ["a vanished original", () => library().lib.saveNamed("a", edits, "b"), "The original macro is unavailable."],
    ["a name in use", () => {
      const { lib } = library();
      lib.saveNamed("a", edits);
      lib.saveNamed("b", edits);
      lib.saveNamed("a", edits, "b");
    }, "A macro already uses that name."],
    ["a full storage", () => library(undefined, true).lib.saveNamed("a", edits), "The macro library is full."],
    ["a library past 2 MiB", () => {
      const { lib } = library();
      for (let i = 0; i < 5; i++) lib.saveNamed(`m${i}`, [{ kind: "text", text: "x".repeat(500_000) }]);
    }, "The macro library is full."],
    ["removing a missing macro", () => library().lib.remove("gone"), "No macro named gone."],
  ])("refuses %s", (_name, act, message) => {
    expect(act).toThrow(message);
  });

  it("drops junk entries and names old entries by their play label", () => {
    expect(readLibrary("{")).toEqual([]);
    expect(readLibrary('{"a":1}')).toEqual([]);
    const entries = readLibrary(JSON.stringify([["old", keys], [5, keys, "x"], ["bad", [], "y"], ["new", edits, "macro:1"], "junk"]));
    expect(entries).toEqual([{ name: "old", steps: keys, id: "Play · old" }, { name: "new", steps: edits, id: "macro:1" }]);
  });
});

describe("macro files", () => {
  it("exports the last recording as version 1 named Recorded macro and reads it back", () => {
    const text = exportMacro(undefined, edits);
    expect(text.endsWith("}\n")).toBe(true);
    expect(JSON.parse(text)).toEqual({ format: "brightquill-macro", version: 1, name: "Recorded macro", steps: edits });
    expect(importMacro(text)).toEqual({ name: "Recorded macro", steps: edits });
    expect((JSON.parse(exportMacro("k", keys)) as { version: number }).version).toBe(2);
    expect(() => exportMacro("k", [])).toThrow("There is no recording to export.");
  });

  it.each([
    ["version 3", { format: "brightquill-macro", version: 3, name: "m", steps: keys }],
    ["version 1 with key steps", { format: "brightquill-macro", version: 1, name: "m", steps: keys }],
    ["a 49-character name", { format: "brightquill-macro", version: 2, name: "n".repeat(49), steps: keys }],
    ["a blank name", { format: "brightquill-macro", version: 2, name: "  ", steps: keys }],
    ["no steps", { format: "brightquill-macro", version: 1, name: "m", steps: [] }],
    ["another format", { format: "macro", version: 2, name: "m", steps: keys }],
  ])("refuses a file with %s", (_name, file) => {
    expect(() => importMacro(JSON.stringify(file))).toThrow("Invalid Brightquill macro file.");
  });

  it("refuses a file past 4 MiB before reading it", () => {
    expect(() => importMacro(" ".repeat(4_194_305))).toThrow("The macro file is too large.");
  });
});

describe("file macros", () => {
  const state = (doc: string) => EditorState.create({ doc, selection: { anchor: doc.length } });

  it("drops stored members that break the rules", () => {
    expect(readFileMacroSettings('{"open":{"id":"macro:1","repetitions":3},"save":{"id":"macro:2","repetitions":101}}')).toEqual({ open: { id: "macro:1", repetitions: 3 } });
    expect(readFileMacroSettings('{"open":{"id":"","repetitions":1},"save":{"id":"m","repetitions":1.5}}')).toEqual({});
    expect(readFileMacroSettings("[1]")).toEqual({});
    expect(readFileMacroSettings("{")).toEqual({});
  });

  it("never runs a macro that was overwritten with key steps, so saving is not blocked", () => {
    const { lib } = library();
    lib.saveNamed("semi", edits);
    const settings = { save: { id: lib.commandId("semi")!, repetitions: 2 } };
    expect(fileMacroFor(lib, settings, "save", false)).toEqual({ name: "semi", steps: edits, repetitions: 2 });
    expect(fileMacroFor(lib, settings, "save", true)).toBeUndefined();
    expect(fileMacroFor(lib, settings, "open", false)).toBeUndefined();
    lib.store("semi", keys);
    expect(lib.commandId("semi")).toBe(settings.save.id);
    expect(fileMacroFor(lib, settings, "save", false)).toBeUndefined();
    lib.remove("semi");
    expect(fileMacroFor(lib, settings, "save", false)).toBeUndefined();
  });

  it("runs the repetitions as one change and names the macro when it fails", () => {
    const result = runFileMacro(state("a"), { name: "semi", steps: edits, repetitions: 3 }, "save");
    expect(result.changes.apply(state("a").doc).toString()).toBe("a;;;");
    const beyond: MacroStep[] = [{ changes: [{ from: 0, to: 4, insert: "" }], ranges: [{ anchor: 0, head: 0 }], main: 0 }];
    expect(() => runFileMacro(state("a"), { name: "cut", steps: beyond, repetitions: 1 }, "open")).toThrow(
      "Macro cut on open failed. The macro would edit beyond the document. Move the caret and try again.",
    );
  });
});
