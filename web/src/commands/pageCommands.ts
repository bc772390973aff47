// The page's command registry: the command groups the menus contribute, with
// the user's key bindings under "brightquill-shortcuts-v1".

import { contributions, point } from "../contributions";
import { settings } from "../settings/store";
import { CommandRegistry, groupOrder, type Group } from "./registry";

/** A group's items; the providers of one group name are joined in install order. */
export const commandGroups = point<Group>("command groups");

let registry: CommandRegistry | undefined;

function groupItems(name: string): Group {
  return { name, items: () => contributions.all(commandGroups).filter((g) => g.name === name).flatMap((g) => g.items()) };
}

/** The registry, built on first use after the features are installed; later contributions refresh its keys. */
export function pageCommands(): CommandRegistry {
  if (!registry) {
    registry = new CommandRegistry(groupOrder.map(groupItems), {
      read: () => settings().text("shortcuts-v1"),
      write: (text) => settings().setText("shortcuts-v1", text),
    });
    contributions.onChange(() => registry?.refresh());
  }
  return registry;
}
