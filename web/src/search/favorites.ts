// Search favorites: named texts any find or replacement box can insert, and
// the favorites button with its menu that sits after every such box.

import { el, promptDialog, showPopupMenu } from "../frame/api";
import { contributions } from "../contributions";
import { settings } from "../settings/store";
import { listPicker } from "../tabs/points";
import { editFavorites } from "./favoritesEditor";

export interface Favorite {
  name: string;
  text: string;
}

export const untitledFavorite = "Untitled favorite";
const key = "search-favorites";

export const favoriteName = (name: string) => (name.trim() ? name : untitledFavorite);

const entry = (item: unknown): Favorite | undefined => {
  if (typeof item !== "object" || item === null) return undefined;
  const { name, text } = item as Record<string, unknown>;
  return typeof name === "string" && typeof text === "string" ? { name, text } : undefined;
};

export function readFavorites(): Favorite[] {
  return settings().jsonList(key, entry, Infinity);
}

export function writeFavorites(list: readonly Favorite[]): void {
  try {
    settings().setJson(key, list.map((f) => ({ name: favoriteName(f.name), text: f.text })));
  } catch {
    // storage failures are ignored
  }
}

/** A text as a box takes it: a one-line box gets each line break as backslash and n. */
export const textForBox = (text: string, multiLine: boolean) => (multiLine ? text : text.replace(/\r\n|\r|\n/g, "\\n"));

/** Puts a text into a box as if typed, focused with its text selected. */
export function putIntoBox(box: HTMLInputElement | HTMLTextAreaElement, text: string): void {
  box.value = textForBox(text, box instanceof HTMLTextAreaElement);
  box.dispatchEvent(new Event("input", { bubbles: true }));
  box.focus();
  box.select();
}

async function pick(title: string, list: Favorite[]): Promise<Favorite | undefined> {
  const picker = contributions.last(listPicker);
  if (!picker) return undefined;
  const chosen = await picker(title, list.map((f) => ({ label: favoriteName(f.name), detail: f.text })));
  return chosen === undefined ? undefined : list[chosen];
}

/** The "Favorites" menu button placed after a find ("Find") or replacement ("Replace") box. */
export function favoritesButton(kind: "Find" | "Replace", box: () => HTMLInputElement | HTMLTextAreaElement): HTMLButtonElement {
  const button = el("button", {
    text: "Favorites",
    className: "cm-button search-favorites",
    attrs: { type: "button", "aria-label": `${kind} favorites`, "aria-haspopup": "menu" },
  });
  button.addEventListener("click", () => {
    const field = box();
    const list = readFavorites();
    const items = [];
    if (kind === "Replace" || field.value !== "") {
      items.push({
        label: "Add to favorites…",
        action: async () => {
          const name = await promptDialog({ title: "Add search favorite", label: "Name", accept: "Add" });
          if (name === undefined) return;
          writeFavorites([...readFavorites(), { name: favoriteName(name.trim()), text: field.value }]);
        },
      });
    }
    if (list.length > 0) {
      items.push({
        label: "Use favorite…",
        action: async () => {
          const chosen = await pick("Search favorites", readFavorites());
          if (chosen) putIntoBox(field, chosen.text);
        },
      });
    }
    items.push({
      label: "Edit favorites…",
      action: async () => {
        const result = await editFavorites(readFavorites());
        if (!result) return;
        writeFavorites(result.list);
        if (result.selected) putIntoBox(field, result.selected.text);
      },
    });
    showPopupMenu(null, button, items, { label: `${kind} favorites menu`, placement: "below" });
  });
  return button;
}
