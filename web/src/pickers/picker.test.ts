import { afterEach, expect, test } from "vitest";
import { openPicker, type PickerEntry, type PickerProvider, type Resolved } from "./picker";

const entry = (label: string, action: () => unknown = () => undefined): PickerEntry => ({ label, action });
const input = () => document.querySelector<HTMLInputElement>("dialog.list-picker .picker-filter")!;
const labels = () => [...document.querySelectorAll(".picker-option .picker-label")].map((e) => e.textContent);
const keyDown = (key: string) => input().dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
const typeText = (text: string) => {
  input().value = text;
  input().dispatchEvent(new Event("input"));
};
const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  document.body.replaceChildren();
});

test("250 entries: Page Down draws the second page, Down on the last wraps to the first page", async () => {
  const entries = Array.from({ length: 250 }, (_, i) => entry(`Entry ${i + 1}`));
  void openPicker("Many", entries, (a) => a());
  await settle();
  expect(labels().length).toBe(100);
  expect(document.querySelector(".picker-position")!.textContent).toBe("1–100 of 250");
  keyDown("PageDown");
  expect(document.querySelector('.picker-option[aria-selected="true"]')!.textContent).toBe("Entry 101");
  keyDown("PageDown");
  keyDown("PageUp");
  keyDown("PageDown");
  keyDown("PageDown");
  for (let i = 0; i < 49; i++) keyDown("ArrowDown");
  expect(document.querySelector('.picker-option[aria-selected="true"]')!.textContent).toBe("Entry 250");
  keyDown("ArrowDown");
  expect(labels()[0]).toBe("Entry 1");
  expect((document.querySelector(".picker-previous") as HTMLButtonElement).disabled).toBe(true);
});

test("only the newest lookup is applied, and Enter pressed while it is pending chooses from its result", async () => {
  const chosen: string[] = [];
  const waiting: Array<(r: Resolved) => void> = [];
  const provider: PickerProvider = {
    resolve: (text) =>
      text === "" ? { items: [], filter: "" } : new Promise<Resolved>((resolve) => waiting.push(resolve)),
  };
  const closed = openPicker("Files", [], (a) => a(), undefined, provider);
  await settle();
  typeText("old");
  typeText("new");
  expect(document.querySelector(".picker-empty")!.textContent).toBe("Looking up files…");
  keyDown("Enter");
  waiting[1]!({ items: [entry("fresh.txt", () => chosen.push("fresh"))], filter: "" });
  await settle();
  waiting[0]!({ items: [entry("stale.txt", () => chosen.push("stale"))], filter: "" });
  await closed;
  await settle();
  expect(chosen).toEqual(["fresh"]);
  expect(document.querySelector("dialog.list-picker")).toBeNull();
});

test("an entry that completes on Enter fills the box and keeps the picker open", async () => {
  const seen: string[] = [];
  const provider: PickerProvider = {
    resolve(text) {
      seen.push(text);
      return { items: [{ label: "src/", completion: "/p/src/", completeOnEnter: true, action: () => undefined }], filter: "" };
    },
  };
  void openPicker("Files", [], (a) => a(), undefined, provider);
  await settle();
  typeText("sr");
  keyDown("Enter");
  await settle();
  expect(input().value).toBe("/p/src/");
  expect(seen).toEqual(["", "sr", "/p/src/"]);
  expect(document.querySelector("dialog.list-picker")).not.toBeNull();
});
