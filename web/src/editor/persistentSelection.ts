// The persistent-selection anchor: one per editor state, so each pane and
// each tab has its own. Any document change ends the mode.

import { StateEffect, StateField, type EditorState } from "@codemirror/state";

export const setPersistentAnchor = StateEffect.define<number | null>();

export const persistentAnchor = StateField.define<number | null>({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setPersistentAnchor)) return effect.value;
    if (value === null) return null;
    if (tr.docChanged) return null;
    return value;
  },
});

export function persistentSelectionOn(state: EditorState): boolean {
  return (state.field(persistentAnchor, false) ?? null) !== null;
}
