// The wizard's questions of the editor core: keys, typing, opening and
// saving. Other features add their questions (theme, updates, disk check,
// quitting) through the `wizardQuestions` point; each page keeps its order.

import type { CommandRegistry } from "../commands/registry";
import { point } from "../contributions";
import type { SettingsStore } from "../settings/store";
import type { WizardPage, WizardQuestion } from "./engine";

export const pageTitles = ["Keyboard shortcuts", "Typing", "Opening files", "Saving and closing", "Look and updates"] as const;
export type PageTitle = (typeof pageTitles)[number];

/** A question another feature adds to a page, after that page's own. */
export const wizardQuestions = point<{ page: PageTitle; question: () => WizardQuestion }>("wizard questions");

const onOff = (on: string, off: string) => [
  { value: "on", label: "On", detail: on },
  { value: "off", label: "Off", detail: off },
];

/** The order of the questions on their pages. */
const questionOrder = [
  "ctrl-h", "ctrl-w", "auto-close", "copy-line", "word-suggestions", "read-only", "disk-check",
  "ask-on-quit", "backups", "trim-on-save", "theme", "updates",
];

export interface QuestionHosts {
  registry: () => CommandRegistry;
  store: () => SettingsStore;
  /** The editor behaviour record's member, and its setter. */
  behavior(name: string, defaultValue: boolean): boolean;
  setBehavior(name: string, on: boolean): void;
  wordCompletion(): boolean;
  toggleWordCompletion(): void;
}

function flagQuestion(hosts: QuestionHosts, id: string, label: string, key: string, on: string, off: string): WizardQuestion {
  return {
    id,
    label,
    choices: onOff(on, off),
    current: () => (hosts.store().flag(key, false) ? "on" : "off"),
    apply: (value) => hosts.store().setFlag(key, value === "on"),
  };
}

export function corePages(hosts: QuestionHosts, added: ReadonlyArray<{ page: PageTitle; question: WizardQuestion }> = []): WizardPage[] {
  const registry = hosts.registry;
  const ctrlH: WizardQuestion = {
    id: "ctrl-h",
    label: "Ctrl+H",
    choices: [
      { value: "hex", label: "Switches hex view on and off", detail: "Some editors keep Ctrl+H for the hex view. Replace stays on Ctrl+R." },
      {
        value: "replace",
        label: "Opens Replace",
        detail: "Many editors open Replace with Ctrl+H. Hex view moves to Ctrl+Shift+H, and Ctrl+R still opens Replace.",
      },
    ],
    current: () => (registry().keys("Replace").includes("Ctrl+H") ? "replace" : "hex"),
    apply: (value) => {
      if (value === "replace") {
        registry().bindKey("Ctrl+H", "Replace");
        registry().bindKey("Ctrl+Shift+H", "Toggle hex mode");
      } else {
        registry().bindKey("Ctrl+H", "Toggle hex mode");
        registry().unbindKey("Ctrl+Shift+H", "Toggle hex mode");
      }
    },
  };
  const ctrlW: WizardQuestion = {
    id: "ctrl-w",
    label: "Ctrl+W",
    choices: [
      { value: "wrap", label: "Switches word wrap on and off", detail: "Some editors switch word wrap with Ctrl+W. Ctrl+F4 closes the tab, and Alt+Z still switches word wrap." },
      { value: "close", label: "Closes the tab", detail: "Most browsers and many editors close the tab with Ctrl+W. Alt+Z switches word wrap on and off." },
    ],
    current: () => (registry().keys("Word wrap").includes("Ctrl+W") ? "wrap" : "close"),
    apply: (value) => registry().bindKey("Ctrl+W", value === "wrap" ? "Word wrap" : "Close"),
  };
  const behaviorQuestion = (id: string, label: string, member: string, choices: WizardQuestion["choices"]): WizardQuestion => ({
    id,
    label,
    choices,
    current: () => (hosts.behavior(member, true) ? "on" : "off"),
    apply: (value) => hosts.setBehavior(member, value === "on"),
  });
  const pages: WizardPage[] = [
    {
      title: "Keyboard shortcuts",
      intro: "Two everyday shortcuts differ between editors. Pick the ones your fingers expect.",
      questions: [ctrlH, ctrlW],
      note: "Help › Keyboard shortcuts changes any other key.",
    },
    {
      title: "Typing",
      questions: [
        behaviorQuestion("auto-close", "Auto-close quotes, brackets and tags", "autoClose",
          onOff('Typing ( " or a tag adds the closing half too.', "Typing a quote, bracket or tag adds only that character.")),
        behaviorQuestion("copy-line", "Copy and cut with nothing selected", "copyCurrentLine", [
          { value: "on", label: "Copy or cut the whole line", detail: "Ctrl+C and Ctrl+X take the line the caret is on." },
          { value: "off", label: "Do nothing", detail: "Only selected text is copied or cut." },
        ]),
        {
          id: "word-suggestions",
          label: "Word suggestions while typing",
          choices: onOff("Words already in the file are suggested as you type.", "Ctrl+Space still shows suggestions when you ask."),
          current: () => (hosts.wordCompletion() ? "on" : "off"),
          apply: (value) => {
            if ((value === "on") !== hosts.wordCompletion()) hosts.toggleWordCompletion();
          },
        },
      ],
    },
    {
      title: "Opening files",
      intro:
        "Brightquill runs as one copy. Files you open from the file manager, a shortcut or the command line open as tabs in the window that’s already open, and it comes to the front. For a second window, drag a tab out of the tab bar or use Window › Move tab to new window.",
      questions: [
        flagQuestion(hosts, "read-only", "Open files read-only", "open-read-only",
          "Each file opens read-only until you unlock it, so it can’t be changed by accident.", "Files open ready to edit."),
      ],
    },
    {
      title: "Saving and closing",
      questions: [
        {
          id: "backups",
          label: "Backup copy on save",
          choices: [
            { value: "none", label: "No backup" },
            { value: "append", label: "Add .bak to the file name", detail: "notes.txt is kept as notes.txt.bak." },
            { value: "replace", label: "Replace the extension with .bak", detail: "notes.txt is kept as notes.bak." },
          ],
          current: () => hosts.store().optionalChoice("save-backup", ["append", "replace"] as const) ?? "none",
          apply: (value) => hosts.store().setChoice("save-backup", value === "none" ? undefined : value),
        },
        flagQuestion(hosts, "trim-on-save", "Trim trailing spaces on save", "trim-on-save",
          "Spaces and tabs at the ends of lines are removed when you save.", "Files are saved exactly as typed."),
      ],
    },
    { title: "Look and updates", questions: [] },
  ];
  for (const { page, question } of added) pages.find((p) => p.title === page)?.questions.push(question);
  // Each page asks in its own order, whichever feature added a question first.
  const rank = (id: string) => {
    const at = questionOrder.indexOf(id);
    return at < 0 ? questionOrder.length : at;
  };
  for (const page of pages) page.questions.sort((a, b) => rank(a.id) - rank(b.id));
  return pages;
}
