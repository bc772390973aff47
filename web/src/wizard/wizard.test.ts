import { describe, expect, test } from "vitest";
import { CommandRegistry } from "../commands/registry";
import { SettingsStore } from "../settings/store";
import { changes, savedText, shownPages, stepLine, WizardRun, type WizardPage, type WizardQuestion } from "./engine";
import { corePages } from "./questions";

function memoryStorage() {
  const map = new Map<string, string>();
  return {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
    key: (i: number) => [...map.keys()][i] ?? null,
    get length() {
      return map.size;
    },
  };
}

function hosts() {
  const store = new SettingsStore(memoryStorage());
  let shortcuts: string | undefined;
  const registry = new CommandRegistry(
    [{ name: "Search", items: () => [{ label: "Replace" }, { label: "Toggle hex mode" }, { label: "Word wrap" }, { label: "Close" }] }],
    { read: () => shortcuts, write: (text) => (shortcuts = text) },
  );
  const behavior: Record<string, boolean> = {};
  let words = false;
  return {
    store,
    registry,
    pages: (added: Parameters<typeof corePages>[1] = []) =>
      corePages({
        registry: () => registry,
        store: () => store,
        behavior: (name, d) => behavior[name] ?? d,
        setBehavior: (name, on) => (behavior[name] = on),
        wordCompletion: () => words,
        toggleWordCompletion: () => (words = !words),
      }, added),
  };
}

const question = (pages: WizardPage[], id: string) => pages.flatMap((p) => p.questions).find((q) => q.id === id)!;

describe("the settings wizard", () => {
  test("pages without questions are skipped and the step line counts the shown pages", () => {
    const pages = shownPages(hosts().pages());
    expect(pages.map((p) => p.title)).toEqual(["Keyboard shortcuts", "Typing", "Opening files", "Saving and closing"]);
    expect(stepLine(0, pages)).toBe("Step 1 of 4");
  });

  test("questions added by other features take their places on the pages, whatever order they were added in", () => {
    const asked = (id: string): WizardQuestion => ({ id, label: id, choices: [], current: () => "", apply: () => undefined });
    const pages = hosts().pages([
      { page: "Look and updates", question: asked("updates") },
      { page: "Saving and closing", question: asked("ask-on-quit") },
      { page: "Look and updates", question: asked("theme") },
      { page: "Opening files", question: asked("disk-check") },
    ]);
    expect(pages.map((p) => p.questions.map((q) => q.id))).toEqual([
      ["ctrl-h", "ctrl-w"],
      ["auto-close", "copy-line", "word-suggestions"],
      ["read-only", "disk-check"],
      ["ask-on-quit", "backups", "trim-on-save"],
      ["theme", "updates"],
    ]);
  });

  test("answers are kept, and an answer changed back to the current value leaves the review", () => {
    const h = hosts();
    const run = new WizardRun(h.pages());
    run.choose(question(run.pages, "trim-on-save"), "on");
    run.choose(question(run.pages, "backups"), "append");
    expect(run.changes().map((c) => [c.question.id, c.choice.label])).toEqual([
      ["backups", "Add .bak to the file name"],
      ["trim-on-save", "On"],
    ]);
    run.choose(question(run.pages, "backups"), "none");
    expect(run.changes().map((c) => c.question.id)).toEqual(["trim-on-save"]);
    expect(changes(run.pages, new Map([["backups", "bogus"]]))).toEqual([]);
  });

  test("with Ctrl+H bound to Replace, saving hex moves it back and frees Ctrl+Shift+H", async () => {
    const h = hosts();
    h.registry.bindKey("Ctrl+H", "Replace");
    h.registry.bindKey("Ctrl+Shift+H", "Toggle hex mode");
    const run = new WizardRun(h.pages());
    expect(run.answers.get("ctrl-h")).toBe("replace");
    run.choose(question(run.pages, "ctrl-h"), "hex");
    await run.finish(run.changes());
    expect(h.registry.keys("Toggle hex mode")).toEqual(["Ctrl+H"]);
    expect(h.registry.keys("Replace")).not.toContain("Ctrl+H");
  });

  test("Ctrl+W can close the tab, and the saved message counts", async () => {
    const h = hosts();
    const run = new WizardRun(h.pages());
    expect(run.answers.get("ctrl-w")).toBe("wrap");
    run.choose(question(run.pages, "ctrl-w"), "close");
    await run.finish(run.changes());
    expect(h.registry.commandFor("Ctrl+W")).toBe("Close");
    expect([savedText(1), savedText(3)]).toEqual(["Saved 1 setting.", "Saved 3 settings."]);
  });

  test("undone previews restore what was kept at open, such as an accent override", async () => {
    let shown = "dark";
    let accent: string | undefined = "#ff0000";
    const theme: WizardQuestion = {
      id: "theme",
      label: "Theme",
      choices: [{ value: "dark", label: "Dark" }, { value: "light", label: "Light" }],
      current: () => "dark",
      apply: (v) => void (shown = v),
      // A preview applies a theme, which clears the accent override.
      preview: (v) => {
        shown = v;
        accent = undefined;
      },
      keep: () => {
        const kept = accent;
        return () => {
          shown = "dark";
          accent = kept;
        };
      },
    };
    const run = new WizardRun([{ title: "Look", questions: [theme] }]);
    run.choose(theme, "light");
    expect([shown, accent]).toEqual(["light", undefined]);
    await run.finish([]);
    expect([shown, accent]).toEqual(["dark", "#ff0000"]);
  });
});
