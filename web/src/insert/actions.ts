// The Edit › Insert, Change at caret, counts and character properties
// commands on the active editor.

import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { encodedCharacter, openFile } from "../backend/documents";
import { encodingLabel } from "../documents/encodings";
import { showMessage, showMessageDialog } from "../frame/api";
import { openPicker } from "../pickers/picker";
import { fileDialogs } from "../shell/bridge";
import { focusedView } from "../tabs/render";
import { capture } from "../tabs/stillCurrent";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { grouped, hexOffset } from "../text/numbers";
import { insertAtCarets, toolTransaction } from "../textTools/apply";
import { activeEditor, askInTurn, insertText } from "../textTools/runner";
import { openColorDialog } from "./colorDialog";
import { countText, countsMessage, selectionCounts } from "./counts";
import { asciiEntries, loremIpsum, password, readLiteralCharacter, readParagraphs, readPasswordAnswer } from "./generators";
import { stepAtCarets } from "./increment";

export const insertFileStaleText = "Insert file canceled because the editor changed.";

function activeTab(): Tab {
  const tab = win.active;
  if (!tab) throw "Open a document first.";
  return tab;
}

export function insertDateTime(): void {
  insertText(activeEditor(), new Date().toLocaleString());
}

export function insertGuid(): void {
  const view = activeEditor();
  view.dispatch(insertAtCarets(view.state, () => crypto.randomUUID().toLowerCase()));
}

export function insertFileName(): void {
  insertText(activeEditor(), activeTab().name);
}

async function askOne(view: EditorView, title: string, label: string, initial: string, hint?: string): Promise<string | undefined> {
  const answers = await askInTurn(view, [{ title, label, initial, accept: "Insert", ...(hint ? { hint } : {}) }]);
  return answers?.[0];
}

export async function insertPassword(): Promise<void> {
  const view = activeEditor();
  const answer = await askOne(view, "Insert random password", "Length", "20",
    "Letters, digits, and symbols. Add an n after the number for no symbols, such as 20n.");
  if (answer === undefined) return;
  const request = readPasswordAnswer(answer);
  if (typeof request === "string") throw request;
  view.dispatch(insertAtCarets(view.state, () => password(request)));
}

export async function insertLorem(): Promise<void> {
  const view = activeEditor();
  const answer = await askOne(view, "Insert Lorem ipsum", "Paragraphs", "3");
  if (answer === undefined) return;
  const count = readParagraphs(answer);
  if (typeof count === "string") throw count;
  insertText(view, loremIpsum(count));
}

export async function insertLiteral(): Promise<void> {
  const view = activeEditor();
  const answer = await askOne(view, "Insert literal character", "Character or U+hex code point", "");
  if (answer === undefined) return;
  const read = readLiteralCharacter(answer);
  if ("error" in read) throw read.error;
  insertText(view, read.text);
}

export async function insertAscii(): Promise<void> {
  const view = activeEditor();
  const tab = activeTab();
  const before = capture(tab, { selection: true, active: true });
  const entries = asciiEntries().map((entry) => ({
    label: entry.label,
    detail: entry.detail,
    action: () => {
      if (!before.unchanged() || focusedView() !== view) throw "The document changed while the dialog was open. Try again.";
      insertText(view, entry.text);
    },
  }));
  await openPicker("Insert ASCII character", entries);
}

export async function insertFileAtCaret(): Promise<void> {
  const view = activeEditor();
  const tab = activeTab();
  const before = capture(tab, { selection: true, active: true });
  const stillHere = () => before.unchanged() && focusedView() === view;
  const chosen = await fileDialogs.open({ title: "Insert file at caret" });
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  if (!path) return;
  if (!stillHere()) {
    showMessage(insertFileStaleText);
    return;
  }
  const opened = await openFile(path);
  if (!stillHere()) {
    showMessage(insertFileStaleText);
    return;
  }
  if (opened.text === null) throw "Choose a supported text file.";
  insertText(view, opened.text);
}

export async function insertColor(): Promise<void> {
  const view = activeEditor();
  const tab = activeTab();
  const before = capture(tab, { selection: true, active: true });
  const main = view.state.selection.main;
  const given = main.to - main.from <= 512 ? view.state.sliceDoc(main.from, main.to) : "";
  const value = await openColorDialog(given);
  if (value === undefined) return;
  if (!before.unchanged() || focusedView() !== view) throw "The document changed while the dialog was open. Try again.";
  const range = view.state.selection.main;
  view.dispatch(
    toolTransaction({
      changes: { from: range.from, to: range.to, insert: value },
      selection: EditorSelection.cursor(range.from + value.length),
    }),
  );
}

export function stepNumberAtCaret(step: 1 | -1): void {
  const view = activeEditor();
  const state = view.state;
  const carets = state.selection.ranges.map((range) => {
    const line = state.doc.lineAt(range.head);
    return { lineFrom: line.from, lineText: line.text, head: range.head };
  });
  const stepped = stepAtCarets(carets, step);
  if (!stepped) {
    showMessage("Put the caret on or next to a number.");
    return;
  }
  view.dispatch(
    toolTransaction({
      changes: stepped.changes,
      selection: EditorSelection.create(stepped.carets.map((at) => EditorSelection.cursor(at)), state.selection.mainIndex),
    }),
  );
}

export async function countWordsAndLines(): Promise<void> {
  const view = activeEditor();
  const state = view.state;
  const documentCounts = countText(state.doc.toString(), state.doc.lines);
  const selection = selectionCounts(state);
  await showMessageDialog(countsMessage(documentCounts, selection), "Word and line count");
}

/** The character at a position (a whole surrogate pair), and where it starts. */
export function characterAt(text: string, at: number): { from: number; character: string } {
  let from = at;
  const code = text.charCodeAt(from);
  if (code >= 0xdc00 && code <= 0xdfff && from > 0) {
    const before = text.charCodeAt(from - 1);
    if (before >= 0xd800 && before <= 0xdbff) from--;
  }
  const point = text.codePointAt(from);
  return { from, character: point === undefined ? "" : String.fromCodePoint(point) };
}

export async function characterProperties(): Promise<void> {
  const view = activeEditor();
  const tab = activeTab();
  const before = capture(tab, { selection: true, active: true });
  const state = view.state;
  const text = state.doc.toString();
  const { from, character } = characterAt(text, state.selection.main.head);
  const eol = tab.eol;
  const prefix = text.slice(0, from).replaceAll("\n", eol);
  const sent = character === "\n" ? eol : character;
  const encoded = await encodedCharacter(prefix, sent, tab.encoding);
  if (!before.unchanged() || focusedView() !== view) return;
  const lines: string[] = [];
  const encoding = encodingLabel(tab.encoding);
  if (character === "") {
    lines.push("End of document");
  } else {
    const point = character.codePointAt(0)!;
    lines.push(
      `Character ${JSON.stringify(character)}`,
      `Unicode U+${point.toString(16).toUpperCase().padStart(4, "0")}`,
      `Decimal ${point}`,
      `${encoding} bytes ${encoded.bytes === null ? "unavailable" : encoded.bytes.map((b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ")}`,
    );
  }
  lines.push(encoded.offset === null ? "Encoded byte offset unavailable" : `Encoded byte offset ${grouped(encoded.offset)} (${hexOffset(encoded.offset)})`);
  if (tab.mixedEol) lines.push("The offset uses normalized line endings.");
  const line = state.doc.lineAt(from);
  lines.push(`Editor offset ${grouped(from)}`, `Line ${grouped(line.number)}, column ${grouped(from - line.from + 1)}`);
  await showMessageDialog(lines.join("\n"), "Character properties");
}
