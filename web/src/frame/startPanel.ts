// The start panel shown on the editor surface while no tab is open.

import { el } from "./dom";
import { productLogo } from "./logo";
import { runCommand } from "./messageLine";
import type { StartActions } from "./points";

export function buildStartPanel(actions: StartActions): HTMLElement {
  const entries: Array<[string, string, () => unknown]> = [
    ["start-new", "New document", actions.newDocument],
    ["start-open", "Open files", actions.openFiles],
    ["start-folder", "Open folder", actions.openFolder],
  ];
  const buttons = el("div", { className: "welcome-actions" });
  for (const [id, label, action] of entries) {
    const b = el("button", { id, text: label, attrs: { type: "button" } });
    b.addEventListener("click", () => void runCommand(action));
    buttons.append(b);
  }
  return el(
    "div",
    { id: "welcome", className: "welcome" },
    productLogo("welcome-logo", 96),
    el("p", { className: "welcome-name", text: "Brightquill" }),
    buttons,
  );
}

/** Shows the start panel on the surface, or takes it away when a tab opens. */
export function showStartPanel(surface: HTMLElement, panel: HTMLElement, shown: boolean): void {
  if (shown && panel.parentNode !== surface) surface.prepend(panel);
  else if (!shown) panel.remove();
}
