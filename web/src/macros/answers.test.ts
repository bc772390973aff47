// Dialog and picker answers of a real recorder through the page's own dialogs and picker.
import { afterEach, describe, expect, it } from "vitest";
import { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { confirmDialog, dialogMacros, promptDialog } from "../frame/api";
import { openPicker } from "../pickers/picker";
import { pickerMacros } from "../pickers/points";
import { MacroRecorder, type MacroBridge } from "./recorder";

const removers: (() => void)[] = [];
afterEach(() => {
  while (removers.length) removers.pop()!();
  document.body.innerHTML = "";
});

function setup() {
  const recorder = new MacroRecorder({ status: () => undefined, changed: () => undefined, read: () => undefined, write: () => undefined });
  removers.push(
    contributions.add(dialogMacros, { nextAnswer: (q) => recorder.nextAnswer(q), keepAnswer: (q, a) => recorder.keepAnswer(q, a) }),
    contributions.add(pickerMacros, {
      nextPick: () => recorder.nextPick(),
      followUp: (action) => recorder.followUp(action),
      pickerOwner: () => recorder.pickerOwner(),
      picked: (owner, label, action) => recorder.picked(owner as never, label, action),
      pickCanceled: (owner) => recorder.pickCanceled(owner as never),
    }),
  );
  const view = new EditorView({ doc: "", parent: document.body });
  return { recorder, view };
}

const seen: string[] = [];
const entries = ["Alpha", "Beta"].map((label) => ({ label, action: () => void seen.push(label) }));

// One command that asks all three kinds of question.
async function askAll(): Promise<void> {
  const value = await promptDialog({ title: "Number", label: "Number" });
  if (value === undefined) return;
  const sure = await confirmDialog("Sure?", "Check");
  seen.push(`${value}:${String(sure)}`);
  await openPicker("Choose", entries, (action) => action());
}

const bridge = (view: EditorView): MacroBridge => ({ runCommand: () => askAll(), finish: () => undefined, isCurrent: () => view.dom.isConnected });

describe("macro answers", () => {
  it("are recorded from the dialogs and the picker, then answer them without showing anything", async () => {
    const { recorder, view } = setup();
    recorder.start(view);
    const command = recorder.recordCommand("Ask all", askAll);
    const dialog = () => document.querySelector("dialog[open]")!;
    await Promise.resolve();
    dialog().querySelector("input")!.value = "5";
    [...dialog().querySelectorAll("button")].find((b) => b.textContent === "OK")!.click();
    await new Promise((r) => setTimeout(r, 0));
    [...dialog().querySelectorAll("button")].find((b) => b.textContent === "Yes")!.click();
    await new Promise((r) => setTimeout(r, 0));
    const option = [...dialog().querySelectorAll(".picker-option")].find((o) => o.textContent?.includes("Beta")) as HTMLElement;
    option.click();
    await command;
    recorder.stop();
    expect(recorder.last).toEqual([{ kind: "command", id: "Ask all", answers: ["5", "Yes", "Beta"] }]);
    expect(seen.splice(0)).toEqual(["5:true", "Beta"]);

    await recorder.play(view, 1, bridge(view), [{ kind: "command", id: "Ask all", answers: ["7", "No", "Alpha"] }]);
    expect(seen.splice(0)).toEqual(["7:false", "Alpha"]);
    expect(document.querySelector("dialog")).toBeNull();
  });

  it("drop a command whose picker closed without a choice, and fail a pick that is not there", async () => {
    const { recorder, view } = setup();
    recorder.start(view);
    const command = recorder.recordCommand("Pick", () => openPicker("Choose", entries, (action) => action()));
    await Promise.resolve();
    document.querySelector("dialog[open]")!.dispatchEvent(new Event("bq-dismiss"));
    await command;
    recorder.recordKey(view, "End");
    recorder.stop();
    expect(recorder.last).toEqual([{ kind: "key", key: "End" }]);

    const picking: MacroBridge = { runCommand: () => openPicker("Choose", entries, (a) => a()), finish: () => undefined, isCurrent: () => true };
    await expect(recorder.play(view, 1, picking, [{ kind: "command", id: "Pick", answers: ["Gamma"] }])).rejects.toThrow(
      "The macro picks “Gamma” in Choose, which isn’t there now.",
    );
    // A command step without an answer shows its dialog.
    const shown = recorder.play(view, 1, picking, [{ kind: "command", id: "Pick" }]);
    await Promise.resolve();
    expect(document.querySelector("dialog.list-picker")).not.toBeNull();
    document.querySelector("dialog[open]")!.dispatchEvent(new Event("bq-dismiss"));
    await shown;
  });
});
