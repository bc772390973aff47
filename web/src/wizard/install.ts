// Settings › Settings wizard… joins the page.

import { pageCommands } from "../commands/pageCommands";
import type { Contributions } from "../contributions";
import { showMessage } from "../frame/api";
import { menuRows } from "../menus/model";
import { settings } from "../settings/store";
import { general, setEditorBehavior, toggleSetting } from "../view/options";
import { openWizard } from "./dialog";
import { savedText } from "./engine";
import { corePages, wizardQuestions } from "./questions";

function wizardPages(c: Contributions) {
  const added = c.all(wizardQuestions).map(({ page, question }) => ({ page, question: question() }));
  return corePages(
    {
      registry: pageCommands,
      store: settings,
      behavior: (name, defaultValue) => {
        const value = general().editorBehavior?.[name];
        return typeof value === "boolean" ? value : defaultValue;
      },
      setBehavior: setEditorBehavior,
      wordCompletion: () => general().automaticWordCompletion,
      toggleWordCompletion: () => toggleSetting("automatic-word-completion", general().automaticWordCompletion),
    },
    added,
  );
}

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Settings",
    rows: {
      "Settings wizard…": () => ({
        label: "Settings wizard…",
        action: () =>
          openWizard(wizardPages(c), (changes) => {
            if (changes.length > 0) showMessage(savedText(changes.length));
          }),
      }),
    },
  });
}
