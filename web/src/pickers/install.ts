// The pickers join the page: Help › Command palette…, and the list picker
// the tabs use for Recently closed files….

import { pageCommands } from "../commands/pageCommands";
import type { Contributions } from "../contributions";
import { runCommand } from "../frame/api";
import { menuRows } from "../menus/model";
import { listPicker, type ListPickerItem } from "../tabs/points";
import { openCommandPalette } from "./palette";
import { openPicker } from "./picker";

function pickFromList(title: string, items: ListPickerItem[]): Promise<number | undefined> {
  return new Promise((resolve) => {
    let chosen: number | undefined;
    const entries = items.map((item, i) => ({ ...item, action: () => void (chosen = i) }));
    void openPicker(title, entries, (action) => action()).then(() => resolve(chosen));
  });
}

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Help",
    rows: { "Command palette…": () => ({ label: "Command palette…", action: () => openCommandPalette(pageCommands(), runCommand) }) },
  });
  c.add(listPicker, pickFromList);
}
