// Replace in Files joins the Find in Files panel: the two buttons under its
// replacement box.

import type { Contributions } from "../contributions";
import { el, runCommand } from "../frame/api";
import { replacementButtons, type FindInFilesHost } from "../findInFiles/points";
import { previewReplaceInFiles } from "./preview";
import { replaceInActiveFile } from "./stage";

function buttons(host: FindInFilesHost): HTMLButtonElement[] {
  const active = el("button", {
    text: "Replace in active file",
    attrs: { type: "button", title: "Apply as an unsaved edit using the workspace search settings" },
  });
  active.addEventListener("click", () => void runCommand(() => replaceInActiveFile(host)));
  const preview = el("button", { text: "Preview Replace in Files", attrs: { type: "button" } });
  preview.addEventListener("click", () => void runCommand(() => previewReplaceInFiles(host, preview)));
  return [active, preview];
}

export function install(c: Contributions): void {
  c.add(replacementButtons, buttons);
}
