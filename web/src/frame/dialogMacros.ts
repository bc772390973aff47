// Where macro playback answers the shared dialogs and macro recording notes
// the user's answers. Password prompts never come here.

export type MacroQuestion =
  | { kind: "confirm"; title: string; text: string }
  | { kind: "choose"; title: string; text: string; values: string[] }
  | { kind: "prompt"; title: string; label: string; initial: string };

export interface DialogMacroHooks {
  /** While a macro plays: its answer (the dialog is then not shown), or undefined. */
  answer(question: MacroQuestion): { value: unknown } | undefined;
  /** While a macro records: notes the answer given. */
  record(question: MacroQuestion, answer: unknown): void;
}

let hooks: DialogMacroHooks | undefined;

export function setDialogMacroHooks(next: DialogMacroHooks | undefined): void {
  hooks = next;
}

export function macroAnswer(question: MacroQuestion): { value: unknown } | undefined {
  return hooks?.answer(question);
}

export function recordAnswer(question: MacroQuestion, answer: unknown): void {
  hooks?.record(question, answer);
}
