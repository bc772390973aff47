// The active clipboard's choices, as the menu rows and the status bar's
// indicator offer them; the indicator is hidden while the system clipboard
// is active.

import type { MenuItem } from "../commands/menuItem";
import { showPopupMenu } from "../frame/api";
import { systemClipboardWords } from "../shell/platformWords";
import { activeClipboard, numberedClipboards, onActiveClipboardChange, setActiveClipboard, systemClipboard } from "../documents/clipboards";

export const clipboardName = (n: number): string => (n === systemClipboard ? systemClipboardWords : `Clipboard ${n}`);

/** The ten choices, the active one marked. */
export function activeClipboardItems(): MenuItem[] {
  return Array.from({ length: numberedClipboards + 1 }, (_, n) => ({
    label: clipboardName(n) + (n === activeClipboard() ? " (active)" : ""),
    id: `Activate clipboard ${n}`,
    action: () => setActiveClipboard(n),
  }));
}

export function refreshIndicator(): void {
  const button = document.getElementById("active-clipboard");
  if (!button) return;
  const n = activeClipboard();
  button.hidden = n === systemClipboard;
  if (n === systemClipboard) return;
  button.textContent = clipboardName(n);
  button.title = `Active clipboard, ${clipboardName(n)}`;
}

/** Wires the status bar's indicator once the frame is built. */
export function installIndicator(app: HTMLElement): void {
  const button = app.querySelector<HTMLElement>("#active-clipboard");
  if (!button) return;
  button.addEventListener("click", (event) => {
    showPopupMenu(event, button, activeClipboardItems(), { label: "Select active clipboard", placement: "below" });
  });
  onActiveClipboardChange(refreshIndicator);
  refreshIndicator();
}
