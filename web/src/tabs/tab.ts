// The tab record and the one rule that tells whether a tab holds unsaved edits.

import type { EditorState, Text } from "@codemirror/state";
import type { Encoding } from "../documents/encodings";
import type { LineBreak } from "../text/lineBreaks";

export interface RemoteRecord {
  server: unknown;
  path: string;
  stamp: string;
}

export interface SplitPanes {
  states: [EditorState, EditorState];
  focus: 0 | 1;
}

export interface Tab {
  id: number;
  path: string | null;
  name: string;
  stamp: string | null;
  contentHash?: string;
  size: number;
  /** Null for large-text tabs and hex tabs of files that are not text. */
  state: EditorState | null;
  /** The document as last opened, reloaded or saved. */
  clean: Text | null;
  /** The encoding the next save writes. */
  encoding: Encoding;
  cleanEncoding?: Encoding;
  eol: LineBreak;
  cleanEol?: LineBreak;
  mixedEol: boolean;
  hex: boolean;
  offset: number;
  hexCursor: number;
  /** A write, reload, rename, delete or transfer of this tab is running. */
  saving: boolean;
  readOnly: boolean;
  largeTextEncoding?: Encoding;
  /** The edited page of a large-text tab; its shape belongs to the large-text view. */
  largeTextDraft?: unknown;
  remote?: RemoteRecord;
  savedSinceOpen: boolean;
  splitPanes?: SplitPanes;
}

/**
 * Whether a document equals a clean text, kept per document: the status asks
 * after every caret move, and a document equal to the clean text but not
 * sharing its pieces (after undoing a Replace All, say) is compared in full.
 */
const comparisons = new WeakMap<Text, { clean: Text; equal: boolean }>();

function equalsClean(doc: Text, clean: Text): boolean {
  if (doc === clean) return true;
  const known = comparisons.get(doc);
  if (known?.clean === clean) return known.equal;
  const equal = doc.eq(clean);
  comparisons.set(doc, { clean, equal });
  return equal;
}

/** A tab holds unsaved edits: a page draft, or a line break, encoding or document other than the clean one. */
export function isModified(tab: Tab): boolean {
  if (tab.largeTextDraft !== undefined) return true;
  if (!tab.state || !tab.clean) return false;
  return tab.eol !== tab.cleanEol || tab.encoding !== tab.cleanEncoding || !equalsClean(tab.state.doc, tab.clean);
}

/** "Untitled <n>" with the smallest n from 1 up that no open tab's name uses. */
export function untitledName(names: Iterable<string>): string {
  const used = new Set(names);
  for (let n = 1; ; n++) {
    const name = `Untitled ${n}`;
    if (!used.has(name)) return name;
  }
}

/** The tab shows editable text in the editor (not hex, not a large text). */
export function hasEditableText(tab: Tab | null | undefined): tab is Tab & { state: EditorState } {
  return !!tab && tab.state !== null && !tab.hex;
}
