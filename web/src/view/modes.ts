// The editor modes and which features they leave in effect.

export type EditorMode = "normal" | "plain" | "coding";

export interface ModeKeys {
  plainTextMode: boolean;
  codingMode: boolean;
}

/** Coding mode counts only while Plain text mode is off. */
export function editorMode(keys: ModeKeys): EditorMode {
  if (keys.plainTextMode) return "plain";
  return keys.codingMode ? "coding" : "normal";
}

/**
 * How a feature follows the mode: `code` features are off in Plain and on in
 * Coding; `activeLine` is off in Plain; `panel` features are on in Coding and
 * untouched by Plain; `own` features follow their setting only.
 */
export type FeatureKind = "code" | "activeLine" | "panel" | "own";

export function featureInEffect(kind: FeatureKind, mode: EditorMode, own: boolean): boolean {
  switch (kind) {
    case "code":
      return mode !== "plain" && (own || mode === "coding");
    case "activeLine":
      return own && mode !== "plain";
    case "panel":
      return own || mode === "coding";
    case "own":
      return own;
  }
}

export function lineNumbersInEffect(mode: EditorMode, shown: boolean, disabled: boolean): boolean {
  return mode !== "plain" && (mode === "coding" || (shown && !disabled));
}

export function sidebarHidden(mode: EditorMode, hiddenSetting: boolean): boolean {
  if (mode === "plain") return true;
  if (mode === "coding") return false;
  return hiddenSetting;
}

export const modeMessages: Record<EditorMode, string> = {
  plain: "Plain text mode is on: code extras, line numbers and the sidebar are off.",
  coding: "Coding mode is on: every code feature is on.",
  normal: "Back to Normal: each feature follows its own setting.",
};

export const modeButtonTitles = {
  coding: { on: "Coding mode is on. Click to go back to Normal.", off: "Coding mode: turn every code feature on." },
  plain: { on: "Plain text mode is on. Click to go back to Normal.", off: "Plain text mode: turn code extras off." },
} as const;

/** The mode keys after a mode button or menu row: choosing the mode in force returns to Normal. */
export function chooseMode(current: EditorMode, chosen: "plain" | "coding"): ModeKeys {
  const next: EditorMode = current === chosen ? "normal" : chosen;
  return { plainTextMode: next === "plain", codingMode: next === "coding" };
}
