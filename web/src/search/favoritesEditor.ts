// The favorites editor: a list of the favorites with the name and text of
// the selected one; Save hands back the edited list, Cancel drops it.

import { closeModal, el, openModal } from "../frame/api";

export interface EditedFavorites {
  list: { name: string; text: string }[];
  selected: { name: string; text: string } | undefined;
}

const untitled = "Untitled favorite";

export function editFavorites(initial: readonly { name: string; text: string }[]): Promise<EditedFavorites | undefined> {
  const list = initial.map((f) => ({ ...f }));
  let selected = list.length > 0 ? 0 : -1;
  const dialog = el("dialog", { className: "favorites-editor", attrs: { "aria-label": "Edit search favorites" } });
  const rows = el("select", { attrs: { size: "7", "aria-label": "Favorites" } });
  const name = el("input", { attrs: { type: "text", "aria-label": "Name" } });
  const text = el("textarea", { attrs: { rows: "5", "aria-label": "Text" } });
  const button = (label: string) => el("button", { text: label, attrs: { type: "button" } });
  const [add, up, down, remove, cancel, save] = ["New", "Move up", "Move down", "Remove", "Cancel", "Save"].map(button) as HTMLButtonElement[];

  const render = () => {
    rows.replaceChildren(...list.map((f, i) => el("option", { text: f.name.trim() ? f.name : untitled, attrs: { value: String(i) } })));
    rows.selectedIndex = selected;
    const none = selected < 0;
    name.disabled = text.disabled = remove!.disabled = none;
    up!.disabled = none || selected === 0;
    down!.disabled = none || selected === list.length - 1;
    name.value = none ? "" : list[selected]!.name;
    text.value = none ? "" : list[selected]!.text;
  };
  const move = (by: number) => {
    const [item] = list.splice(selected, 1);
    selected += by;
    list.splice(selected, 0, item!);
    render();
  };
  rows.addEventListener("change", () => {
    selected = rows.selectedIndex;
    render();
  });
  name.addEventListener("input", () => {
    list[selected]!.name = name.value;
    const option = rows.options[selected];
    if (option) option.textContent = name.value.trim() ? name.value : untitled;
  });
  text.addEventListener("input", () => void (list[selected]!.text = text.value));
  add!.addEventListener("click", () => {
    list.push({ name: "", text: "" });
    selected = list.length - 1;
    render();
    name.focus();
  });
  up!.addEventListener("click", () => move(-1));
  down!.addEventListener("click", () => move(1));
  remove!.addEventListener("click", () => {
    list.splice(selected, 1);
    selected = Math.min(selected, list.length - 1);
    render();
  });

  dialog.append(
    el("h2", { text: "Edit search favorites" }),
    rows,
    el("label", {}, "Name", name),
    el("label", {}, "Text", text),
    el("div", { className: "dialog-buttons" }, add!, up!, down!, remove!, cancel!, save!),
  );
  document.body.append(dialog);
  render();
  return new Promise((resolve) => {
    const finish = (value: EditedFavorites | undefined) => {
      closeModal(dialog);
      resolve(value);
    };
    cancel!.addEventListener("click", () => finish(undefined));
    save!.addEventListener("click", () => finish({ list, selected: selected >= 0 ? list[selected] : undefined }));
    openModal(dialog, () => finish(undefined));
    rows.focus();
  });
}
