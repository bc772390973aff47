import { afterEach, describe, expect, it } from "vitest";
import { contributions } from "../contributions";
import { dialogMacros, type MacroQuestion } from "./dialogMacros";
import { chooseDialog, confirmDialog, promptDialog, saveChangesDialog } from "./dialogs";

const openDialog = () => document.querySelector("dialog")!;
const buttonNamed = (label: string) =>
  [...openDialog().querySelectorAll("button")].find((b) => b.textContent === label)!;

let removeHooks: () => void = () => undefined;

afterEach(() => {
  removeHooks();
  document.body.replaceChildren();
});

describe("shared dialogs", () => {
  it("answer with the button chosen and are removed when closed", async () => {
    const confirm = confirmDialog("Overwrite it?");
    expect(openDialog().getAttribute("role")).toBe("alertdialog");
    expect(document.activeElement?.textContent).toBe("No");
    buttonNamed("Yes").click();
    expect(await confirm).toBe(true);
    expect(document.querySelector("dialog")).toBeNull();

    const save = saveChangesDialog("notes.txt");
    expect(openDialog().textContent).toContain("Save changes to notes.txt?");
    expect(document.activeElement?.textContent).toBe("Save");
    buttonNamed("Discard").click();
    expect(await save).toBe("discard");

    const choose = chooseDialog("Which one?", [
      { label: "Left", value: "left" },
      { label: "Right", value: "right", isDefault: true },
    ]);
    expect(document.activeElement?.textContent).toBe("Right");
    expect(document.activeElement?.classList.contains("default-answer")).toBe(true);
    buttonNamed("Left").click();
    expect(await choose).toBe("left");

    const prompt = promptDialog({ title: "Go to line", label: "Line", initial: "12", hint: "1 to 40" });
    const input = openDialog().querySelector("input")!;
    expect(input.value).toBe("12");
    input.value = "30";
    buttonNamed("OK").click();
    expect(await prompt).toBe("30");
  });

  it("take a playing macro's answers without showing and record the user's", async () => {
    const recorded: Array<[MacroQuestion, unknown]> = [];
    let playing: unknown;
    removeHooks = contributions.add(dialogMacros, {
      nextAnswer: () => (playing === undefined ? undefined : { value: playing }),
      keepAnswer: (question, answer) => recorded.push([question, answer]),
    });

    playing = true;
    expect(await confirmDialog("Replace all?", "Replace")).toBe(true);
    playing = "b";
    expect(await chooseDialog("Pick", [{ label: "A", value: "a" }, { label: "B", value: "b" }])).toBe("b");
    playing = "42";
    expect(await promptDialog({ title: "Go to line", label: "Line" })).toBe("42");
    expect(document.querySelector("dialog")).toBeNull();

    playing = undefined;
    const confirm = confirmDialog("Replace all?", "Replace");
    buttonNamed("No").click();
    expect(await confirm).toBe(false);
    expect(recorded).toEqual([[{ kind: "confirm", title: "Replace", text: "Replace all?" }, false]]);
  });

  it("never hand a password prompt to macros", async () => {
    let asked = 0;
    const recorded: unknown[] = [];
    removeHooks = contributions.add(dialogMacros, {
      nextAnswer: () => {
        asked++;
        return { value: "from macro" };
      },
      keepAnswer: (_, answer) => recorded.push(answer),
    });
    const prompt = promptDialog({ title: "Decrypt", label: "Password", password: true });
    const input = openDialog().querySelector("input")!;
    expect(input.type).toBe("password");
    input.value = "secret";
    buttonNamed("OK").click();
    expect(await prompt).toBe("secret");
    expect(asked).toBe(0);
    expect(recorded).toEqual([]);
  });
});
