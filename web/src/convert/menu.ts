// The rows of Advanced › Convert selected text: selection and text
// transforms, the digests and the token viewer (shown, never applied), and
// password encryption of the main selection or the whole document.

import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { systemClipboard, writeClipboard } from "../documents/clipboards";
import { confirmDialog, showMessageDialog, type PromptOptions } from "../frame/api";
import type { RowProvider } from "../menus/model";
import { editorActive, editorEditable } from "../tabs/enabling";
import { focusedView } from "../tabs/render";
import { capture } from "../tabs/stillCurrent";
import { win } from "../tabs/window";
import { hasSelection, selectionTransform, textTransform, toolTransaction, type TextFunction } from "../textTools/apply";
import { activeEditor, applyTo, askInTurn, reportInput } from "../textTools/runner";
import { decryptText, encryptText, hasUnpairedSurrogate, isEncrypted, unpairedSurrogateText } from "../crypto/password";
import { calculate, convertInteger, convertUnixTime, type Base } from "./calculators";
import { csvToJson, csvToMarkdown, jsonToCsv } from "./csvJson";
import * as forms from "./encodings";
import { digestHex, hashInput, type Digest } from "./hashes";
import { describeToken, tokenOnLine } from "./jwt";
import * as prose from "./prose";

type Rows = Record<string, RowProvider>;

const row = (label: string, action: () => unknown, enabled: () => boolean): RowProvider => () => ({ label, action, enabled });

const selectionRow = (label: string, fn: TextFunction) =>
  row(label, () => {
    const view = activeEditor();
    applyTo(view, selectionTransform(view.state, fn));
  }, editorEditable);

const textRow = (label: string, fn: TextFunction) =>
  row(label, () => {
    const view = activeEditor();
    applyTo(view, textTransform(view.state, fn));
  }, editorEditable);

/** The digest of the selection (or the whole document) offered for the clipboard. */
async function showDigest(algorithm: Digest, title: string, needsSelection: boolean): Promise<void> {
  const view = activeEditor();
  if (needsSelection && !hasSelection(view.state)) throw "Select the text to hash.";
  const eol = win.active?.eol ?? "\n";
  const digest = await digestHex(algorithm, hashInput(reportInput(view.state), eol));
  if (await confirmDialog(`${digest}\n\nCopy this hash to the clipboard?`, title)) await writeClipboard(digest, { to: systemClipboard });
}

async function decodeJwt(): Promise<void> {
  const state = activeEditor().state;
  const main = state.selection.main;
  let token = state.sliceDoc(main.from, main.to);
  if (token.trim() === "") {
    const line = state.doc.lineAt(main.head);
    token = tokenOnLine(line.text, main.head - line.from);
  }
  await showMessageDialog(describeToken(token), "JSON Web Token");
}

/** The main selection range when it is not empty, else the whole document. */
function passwordInput(view: EditorView): { from: number; to: number; text: string } {
  const main = view.state.selection.main;
  const { from, to } = main.empty ? { from: 0, to: view.state.doc.length } : main;
  return { from, to, text: view.state.sliceDoc(from, to) };
}

const changedWhileEncrypting = "The document changed while encrypting. Try again.";

/** Runs the cipher work; the range is replaced only when the document stayed as it was. */
async function replaceAfter(view: EditorView, from: number, to: number, work: Promise<string>): Promise<void> {
  const tab = win.active;
  const still = tab ? capture(tab, { active: true }) : undefined;
  const doc = view.state.doc;
  const result = await work;
  if (!still?.unchanged() || focusedView() !== view || view.state.doc !== doc) throw changedWhileEncrypting;
  view.dispatch(toolTransaction({ changes: { from, to, insert: result }, selection: EditorSelection.range(from, from + result.length) }));
}

const masked = (options: PromptOptions): PromptOptions => ({ ...options, password: true });

async function encryptWithPassword(): Promise<void> {
  const view = activeEditor();
  const { from, to, text } = passwordInput(view);
  if (isEncrypted(text)) throw "That text is already encrypted.";
  if (hasUnpairedSurrogate(text)) throw unpairedSurrogateText;
  const title = "Encrypt with password";
  const first = await askInTurn(view, [masked({ title, label: "Password", initial: "", accept: "Next" })]);
  if (!first || first[0] === "") return;
  const again = await askInTurn(view, [
    masked({ title, label: "Type the password again", accept: "Encrypt", hint: "There is no way to recover the text without this password." }),
  ]);
  if (!again) return;
  if (again[0] !== first[0]) throw "The passwords don’t match. Nothing was encrypted.";
  await replaceAfter(view, from, to, encryptText(text, first[0]!));
}

async function decryptWithPassword(): Promise<void> {
  const view = activeEditor();
  const { from, to, text } = passwordInput(view);
  if (!isEncrypted(text)) throw "Select text encrypted by Brightquill, or open a document that holds it.";
  const answers = await askInTurn(view, [masked({ title: "Decrypt with password", label: "Password", accept: "Decrypt" })]);
  if (!answers) return;
  await replaceAfter(view, from, to, decryptText(text, answers[0]!));
}

const integerRow = (label: string, base: Base) => selectionRow(label, (t) => convertInteger(t, base));

export const convertRows: Rows = {
  "Encode selection as Base64": selectionRow("Encode selection as Base64", forms.encodeBase64),
  "Decode Base64 selection": selectionRow("Decode Base64 selection", forms.decodeBase64),
  "URL-encode selection": selectionRow("URL-encode selection", forms.urlEncode),
  "Decode URL-encoded selection": selectionRow("Decode URL-encoded selection", forms.urlDecode),
  "Encode HTML entities": selectionRow("Encode HTML entities", forms.encodeHtmlEntities),
  "Decode HTML entities": selectionRow("Decode HTML entities", forms.decodeHtmlEntities),
  "Encode as quoted-printable": selectionRow("Encode as quoted-printable", forms.encodeQuotedPrintable),
  "Decode quoted-printable": selectionRow("Decode quoted-printable", forms.decodeQuotedPrintable),
  "Convert text to hex bytes": selectionRow("Convert text to hex bytes", forms.textToHexBytes),
  "Convert hex bytes to text": selectionRow("Convert hex bytes to text", forms.hexBytesToText),
  "Escape non-ASCII as \\u": selectionRow("Escape non-ASCII as \\u", forms.escapeNonAscii),
  "Unescape \\u sequences": selectionRow("Unescape \\u sequences", forms.unescapeUnicode),
  ROT13: selectionRow("ROT13", prose.rot13),
  "Escape as a JSON string": selectionRow("Escape as a JSON string", prose.escapeJsonString),
  "Make a URL slug": selectionRow("Make a URL slug", prose.urlSlug),
  "Remove accents": selectionRow("Remove accents", prose.removeAccents),
  "Straight quotes": textRow("Straight quotes", prose.straightQuotes),
  "Curly quotes": textRow("Curly quotes", prose.curlyQuotes),
  "Escape regular expression characters": selectionRow("Escape regular expression characters", prose.escapeRegExp),
  "Unescape regular expression characters": selectionRow("Unescape regular expression characters", prose.unescapeRegExp),
  "Strip HTML tags": textRow("Strip HTML tags", prose.stripHtmlTags),
  "CSV to Markdown table": textRow("CSV to Markdown table", csvToMarkdown),
  "CSV to JSON": textRow("CSV to JSON", csvToJson),
  "JSON to CSV": textRow("JSON to CSV", jsonToCsv),
  "Encrypt with password…": row("Encrypt with password…", encryptWithPassword, editorEditable),
  "Decrypt with password…": row("Decrypt with password…", decryptWithPassword, editorEditable),
  "Compute SHA-1…": row("Compute SHA-1…", () => showDigest("SHA-1", "SHA-1 of the selected UTF-8 text", false), editorActive),
  "Compute SHA-512…": row("Compute SHA-512…", () => showDigest("SHA-512", "SHA-512 of the selected UTF-8 text", false), editorActive),
  "Unescape a JSON string": selectionRow("Unescape a JSON string", prose.unescapeJsonString),
  "Convert Unix time and dates": selectionRow("Convert Unix time and dates", convertUnixTime),
  "Calculate selection": selectionRow("Calculate selection", calculate),
  "Decode JWT…": row("Decode JWT…", decodeJwt, editorActive),
  "Convert integer to binary": integerRow("Convert integer to binary", 2),
  "Convert integer to octal": integerRow("Convert integer to octal", 8),
  "Convert integer to decimal": integerRow("Convert integer to decimal", 10),
  "Convert integer to hexadecimal": integerRow("Convert integer to hexadecimal", 16),
  "Compute selection SHA-256…": row("Compute selection SHA-256…", () => showDigest("SHA-256", "SHA-256 of selected UTF-8 text", true), editorActive),
};
