// Themes join the page: the Theme menu and toolbar button, the accent input,
// Import theme, the translucent backdrop setting, the colour editor and the
// themes folder's poll.

import "./themes.css";
import type { PopupEntry } from "../frame/api";
import { toggleLabel, type MenuEntry } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { contributions } from "../contributions";
import { frameBuilt, showPopupMenu, startupSteps, toolbarRefresh } from "../frame/api";
import { menuRows } from "../menus/model";
import { appearanceRestored } from "../recovery/points";
import { platformLabels } from "../shell/platformWords";
import { checkpoint } from "../tabs/points";
import { requestDraw } from "../view/documentMap";
import { openColorEditor } from "./editor";
import { importTheme, themeMenuEntries, themeQuestion } from "./menu";
import { wizardQuestions } from "../wizard/questions";
import { refreshUserThemes, startPolling } from "./refresh";
import { applyTheme, colorEditorOpener, setAccent, startThemes, storedThemeId, theme, themeApplied, toggleBackdrop } from "./runtime";

const popupEntries = (entries: MenuEntry[]): PopupEntry[] =>
  entries.map((entry) => (entry === null ? null : { label: entry.label, action: entry.action, swatch: entry.swatch }));

async function restoreAppearance(id: string, accent?: string): Promise<void> {
  const wanted = storedThemeId(id);
  if (wanted.startsWith("user:") && !theme.userThemes) await refreshUserThemes().catch(() => undefined);
  applyTheme(wanted);
  if (accent) setAccent(accent);
}

function wireToolbar(): void {
  const button = document.getElementById("theme");
  button?.addEventListener("click", (event) => {
    showPopupMenu(event, button, popupEntries(themeMenuEntries()), { label: "Theme", placement: "below" });
  });
  const accent = document.getElementById("accent");
  accent?.addEventListener("input", () => {
    if (accent instanceof HTMLInputElement && setAccent(accent.value)) contributions.notify(checkpoint);
  });
}

export function install(c: Contributions): void {
  c.add(frameBuilt, () => {
    startThemes();
    wireToolbar();
  });
  c.add(startupSteps, async () => {
    await refreshUserThemes().catch(() => undefined);
    startPolling();
  });
  c.add(appearanceRestored, (id, accent) => void restoreAppearance(id, accent));
  c.add(themeApplied, requestDraw);
  // The toolbar draws its icons in the text colour.
  c.add(themeApplied, () => contributions.notify(toolbarRefresh));
  c.add(colorEditorOpener, openColorEditor);
  c.add(wizardQuestions, { page: "Look and updates", question: themeQuestion });
  c.add(menuRows, { menu: "View", rows: { "*themes": themeMenuEntries } });
  c.add(menuRows, { menu: "File", rows: { "Import theme…": () => ({ label: "Import theme…", action: importTheme }) } });
  c.add(menuRows, {
    menu: "Settings",
    rows: {
      "Translucent window (Mica)": () => ({
        label: toggleLabel(theme.backdropOn, platformLabels.get("Translucent window (Mica)") ?? "Translucent window (Mica)"),
        id: "Translucent window (Mica)",
        action: toggleBackdrop,
        enabled: () => theme.backdropOn || !theme.backdropFailed,
      }),
    },
  });
}
