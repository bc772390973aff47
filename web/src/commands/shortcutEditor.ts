// The keyboard-shortcut editor: every command with its keys, Add to capture
// a key, × to remove one, and a reset to the defaults.

import { closeModal, el, openModal, topDialog } from "../frame/api";
import { captureRefusal } from "../shell/platformWords";
import { collator } from "../text/collation";
import { capturable, eventKeyText } from "./keys";
import type { Command } from "./menuItem";
import { groupOrder } from "./groups";
import type { CommandRegistry } from "./registry";

/** The label without leading spaces, check marks and bullets. */
export const sortableLabel = (label: string) => label.replace(/^[\s\u00a0✓●]+/, "");

/** Rows in group order, then by label in locale order (case- and accent-insensitive, numbers numerically). */
export function shortcutRows(commands: readonly Command[]): Command[] {
  const byLabel = collator("labels");
  const rank = (group: string) => {
    const at = (groupOrder as readonly string[]).indexOf(group);
    return at < 0 ? groupOrder.length : at;
  };
  return [...commands].sort((a, b) => rank(a.group) - rank(b.group) || byLabel.compare(sortableLabel(a.label), sortableLabel(b.label)));
}

/** A row stays when its group, label and keys, joined by spaces, contain the filter. */
export function rowMatches(command: Command, keys: readonly string[], filter: string): boolean {
  return [command.group, command.label, ...keys].join(" ").toLowerCase().includes(filter.toLowerCase());
}

export function openShortcutEditor(registry: CommandRegistry): void {
  if (topDialog()) return;
  const dialog = el("dialog", { className: "shortcut-editor", attrs: { "aria-labelledby": "shortcut-editor-title" } });
  const filter = el("input", {
    className: "shortcut-filter",
    attrs: { type: "search", placeholder: "Filter commands or keys", "aria-label": "Filter commands or keys", spellcheck: "false" },
  });
  const status = el("p", { className: "shortcut-status", attrs: { role: "status" } });
  const rows = el("div", { className: "shortcut-rows" });
  const reset = el("button", { text: "Reset to defaults", attrs: { type: "button" } });
  const doneButton = el("button", { text: "Done", attrs: { type: "button" } });
  dialog.append(
    el("h2", { id: "shortcut-editor-title", text: "Keyboard shortcuts" }),
    filter,
    el("p", { className: "shortcut-help", text: "Use Add to capture a shortcut. Remove individual keys with ×." }),
    status,
    rows,
    el("div", { className: "dialog-buttons" }, reset, doneButton),
  );

  let capturing: { command: Command; button: HTMLButtonElement } | undefined;

  const stopCapture = () => {
    capturing = undefined;
    draw();
    filter.focus();
  };

  function draw(): void {
    rows.replaceChildren();
    for (const command of shortcutRows(registry.commands())) {
      const keys = registry.keys(command.id);
      if (!rowMatches(command, keys, filter.value)) continue;
      const label = command.label;
      const row = el("div", { className: "shortcut-row", attrs: { "data-command": command.id } });
      row.append(el("span", { className: "shortcut-name", text: `${command.group} · ${label}` }));
      for (const key of keys) {
        const remove = el("button", { className: "shortcut-key", text: `${key} ×`, attrs: { type: "button", "aria-label": `Remove ${key} for ${label}` } });
        remove.addEventListener("click", () => {
          registry.setOverride(command.id, registry.keys(command.id).filter((k) => k !== key));
          registry.saveOverrides();
          draw();
          filter.focus();
        });
        row.append(remove);
      }
      const add = el("button", { className: "shortcut-add", text: "Add", attrs: { type: "button", "aria-label": `Add shortcut for ${label}` } });
      add.addEventListener("click", () => {
        capturing = { command, button: add };
        add.textContent = "Press keys…";
        status.textContent = `Press a shortcut for ${label}. Esc cancels.`;
        add.focus();
      });
      row.append(add);
      rows.append(row);
    }
  }

  dialog.addEventListener(
    "keydown",
    (event) => {
      if (!capturing) return;
      event.preventDefault();
      event.stopPropagation();
      const key = eventKeyText(event);
      if (key === undefined) return;
      if (!capturable(key)) {
        status.textContent = captureRefusal;
        return;
      }
      const owner = registry.commands().find((c) => c.id !== capturing!.command.id && registry.keys(c.id).includes(key));
      if (owner) {
        status.textContent = `${key} is assigned to ${owner.label}. Remove that mapping first.`;
        return;
      }
      const id = capturing.command.id;
      registry.setOverride(id, [...registry.keys(id), key]);
      registry.saveOverrides();
      status.textContent = `Assigned ${key}.`;
      stopCapture();
    },
    true,
  );

  // The modal rules turn Escape into a cancel event: while capturing it only ends the capture.
  dialog.addEventListener("cancel", (event) => {
    if (!capturing) return;
    event.preventDefault();
    status.textContent = "";
    stopCapture();
  });
  filter.addEventListener("input", draw);
  reset.addEventListener("click", () => {
    registry.clearOverrides();
    registry.saveOverrides();
    status.textContent = "Default shortcuts restored.";
    draw();
  });
  const close = () => closeModal(dialog);
  doneButton.addEventListener("click", close);
  draw();
  openModal(dialog, close);
  filter.focus();
}
