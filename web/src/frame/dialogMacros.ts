// Where macro playback answers the shared dialogs and macro recording notes
// the user's answers. Password prompts never come here.

import { contributions, point } from "../contributions";

export type MacroQuestion =
  | { kind: "confirm"; title: string; text: string }
  | { kind: "choose"; title: string; text: string; values: string[] }
  | { kind: "prompt"; title: string; label: string; initial: string };

export interface DialogMacroHooks {
  /** While a macro plays: its answer (the dialog is then not shown), or undefined. */
  nextAnswer(question: MacroQuestion): { value: unknown } | undefined;
  /** While a macro records: notes the answer given. */
  keepAnswer(question: MacroQuestion, answer: unknown): void;
}

/** The macro feature's hooks; the first playing answer wins and every recorder notes the answer. */
export const dialogMacros = point<DialogMacroHooks>("dialog macros");

export function macroAnswer(question: MacroQuestion): { value: unknown } | undefined {
  for (const hooks of contributions.all(dialogMacros)) {
    const answer = hooks.nextAnswer(question);
    if (answer) return answer;
  }
  return undefined;
}

export function recordAnswer(question: MacroQuestion, answer: unknown): void {
  for (const hooks of contributions.all(dialogMacros)) hooks.keepAnswer(question, answer);
}
