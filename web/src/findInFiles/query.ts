// The typed Find in Files query and replacement in the form the backend
// runs: the dialect translated, special markers resolved, the replacement in
// the backend's template. Pure; a translation error throws its sentence.

import {
  diskPattern,
  diskReplacement,
  nativeDiskReplacement,
  onlyText,
  resolveTokens,
  templateText,
  tokenize,
  translatePattern,
  translateReplacement,
  type Dialect,
  type Target,
} from "../search/dialects";

export interface TypedQuery {
  query: string;
  replacement: string;
  regex: boolean;
  special: boolean;
  caseSensitive: boolean;
}

export interface MarkerInputs {
  dialect: Dialect;
  marker: string;
  pageBreak: string;
  selection?: string;
  clipboard?: string;
}

export interface BackendQuery {
  query: string;
  regex: boolean;
  caseSensitive: boolean;
  /** The replacement in the backend's template (or literal text without regex). */
  replacement: string;
  specialReplacement?: string[];
}

/** Whether resolving the markers reads the clipboard. */
export function needsClipboardText(typed: TypedQuery, marker: string, replacing: boolean): boolean {
  if (typed.regex || !typed.special) return false;
  const has = (text: string) => {
    try {
      return tokenize(text, marker).some((t) => t.kind === "clipboardText");
    } catch {
      return false;
    }
  };
  return has(typed.query) || (replacing && has(typed.replacement));
}

const toLineFeeds = (text: string) => text.replace(/\r\n?/g, "\n");

/**
 * The query for `target` ("disk" for files, "editor" for the active
 * document's LF text); the replacement only when `replacing`.
 */
export function backendQuery(typed: TypedQuery, inputs: MarkerInputs, target: Target, replacing: boolean): BackendQuery {
  const caseSensitive = typed.caseSensitive;
  if (typed.regex) {
    if (inputs.dialect === "native" || typed.query === "") {
      return { query: typed.query, regex: true, caseSensitive, replacement: replacing ? nativeDiskReplacement(typed.replacement, typed.query) : "" };
    }
    const query = translatePattern(typed.query, inputs.dialect, target, inputs.pageBreak);
    const replacement = replacing ? templateText(translateReplacement(typed.replacement, inputs.dialect, target, inputs.pageBreak).pieces, "disk") : "";
    return { query, regex: true, caseSensitive, replacement };
  }
  const plain = { query: typed.query, regex: false, caseSensitive, replacement: replacing ? typed.replacement : "" };
  if (!typed.special) return plain;
  const queryTokens = tokenize(typed.query, inputs.marker);
  const replacementTokens = replacing ? tokenize(typed.replacement, inputs.marker) : [];
  if (onlyText(queryTokens) && onlyText(replacementTokens)) return plain;
  const pieces = resolveTokens(queryTokens, inputs.marker, inputs.selection, inputs.clipboard);
  let query = diskPattern(pieces);
  if (target === "editor") query = toLineFeeds(query);
  // The pieces travel even for a search: they keep the files' own line breaks for the pattern.
  if (!replacing) return { query, regex: true, caseSensitive, replacement: "", specialReplacement: [""] };
  let special = diskReplacement(resolveTokens(replacementTokens, inputs.marker, inputs.selection, inputs.clipboard));
  if (target === "editor") special = special.map(toLineFeeds);
  return { query, regex: true, caseSensitive, replacement: "", specialReplacement: special };
}
