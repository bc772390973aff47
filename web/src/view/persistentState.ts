// The persistent-selection anchor lives in the editor state; the view
// options read it (Zen's Escape) and the navigation area drives it.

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
