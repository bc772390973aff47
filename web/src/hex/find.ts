// Find and replace in the hex view: bytes, encoded text or an ASCII regular
// expression from the cursor with wrap; Replace match as a byte edit and
// Replace All with a preview count and a confirmation.

import { encodeHexReplacementText, encodeHexSearchText, type Bytes } from "../backend/documents";
import { findAsciiRegex, findBytes, replaceHexMatches, type HexReplaceQuery } from "../backend/large";
import type { Encoding } from "../documents/encodings";
import { confirmDialog, showMessage } from "../frame/api";
import type { Tab } from "../tabs/tab";
import { hexOffset } from "../text/numbers";
import { byteEdit, hasTextEdits, textEditsText, writeStep } from "./edits";
import { findEncodingOf, isAscii, matchCount, maxPatternBytes, maxSizeChanging, parseHexPairs, searchKey } from "./rows";
import { captureHex, redraw, refreshButtons, session } from "./session";
import { hexState, type HexFindMode, type HexMatch } from "./state";

export const findMode = (tab: Tab): HexFindMode => hexState(tab).hexFindMode ?? "bytes";
export const findEncoding = (tab: Tab): Encoding => hexState(tab).hexFindEncoding ?? findEncodingOf(tab.cleanEncoding ?? tab.encoding);

/** The search box's text of the current mode. */
export function searchText(tab: Tab): string {
  const mode = findMode(tab);
  const hex = hexState(tab);
  return (mode === "bytes" ? hex.hexSearch : mode === "text" ? hex.hexTextSearch : hex.hexRegexSearch) ?? "";
}

export function setSearchText(tab: Tab, text: string): void {
  const mode = findMode(tab);
  const hex = hexState(tab);
  if (mode === "bytes") hex.hexSearch = text;
  else if (mode === "text") hex.hexTextSearch = text;
  else hex.hexRegexSearch = text;
}

export const currentKey = (tab: Tab) => searchKey(findMode(tab), findEncoding(tab), searchText(tab));

/** The marked match, while it belongs to the file as it is now. */
export function shownMatch(tab: Tab): HexMatch | undefined {
  const match = hexState(tab).hexMatch;
  return match && match.stamp === tab.stamp ? match : undefined;
}

/** The marked match of the current search at the cursor. */
export function matchAtCursor(tab: Tab): HexMatch | undefined {
  const match = shownMatch(tab);
  return match && match.key === currentKey(tab) && match.offset === tab.hexCursor ? match : undefined;
}

interface Search {
  key: string;
  /** The bytes to find (bytes and text modes). */
  bytes?: Bytes;
  regex?: string;
}

function focusSearch(): void {
  session.drawer?.box("search")?.focus();
}

/** Find and Replace from the menu: the search box, or for Replace the replacement box while it can be typed in. */
export function focusFindBox(replacing: boolean): void {
  const replacement = replacing ? session.drawer?.box("replacement") : null;
  const box = replacement && !replacement.hidden && !replacement.disabled ? replacement : session.drawer?.box("search");
  box?.focus();
  box?.select();
}

/** The search as the box gives it; refusals focus the box. */
async function readSearch(tab: Tab): Promise<Search> {
  const mode = findMode(tab);
  const text = searchText(tab);
  const key = currentKey(tab);
  if (mode === "bytes") {
    const pairs = parseHexPairs(text);
    if (!pairs || pairs.length < 1 || pairs.length > maxPatternBytes) {
      focusSearch();
      throw "Enter 1–256 hexadecimal bytes to find.";
    }
    return { key, bytes: pairs };
  }
  if (text === "") {
    focusSearch();
    throw "Enter text to find.";
  }
  if (mode === "regex") return { key, regex: text };
  return { key, bytes: await encodeHexSearchText(text, findEncoding(tab)) };
}

interface Found {
  match: HexMatch;
  wrapped: boolean;
}

async function search(tab: Tab, query: Search, cursor: number, backwards: boolean, inclusive: boolean): Promise<Found | null> {
  const path = tab.path!;
  const stamp = tab.stamp!;
  if (query.regex !== undefined) {
    const found = await findAsciiRegex(path, stamp, query.regex, cursor, backwards, inclusive);
    if (!found) return null;
    return { match: { bytes: found.bytes, length: found.length, offset: found.offset, stamp, key: query.key }, wrapped: found.wrapped };
  }
  const bytes = query.bytes!;
  const found = await findBytes(path, stamp, bytes, cursor, backwards, inclusive);
  if (!found) return null;
  return { match: { bytes, length: bytes.length, offset: found.offset, stamp, key: query.key }, wrapped: found.wrapped };
}

const notFoundText = (tab: Tab) => (findMode(tab) === "bytes" ? "Byte pattern not found." : "Text not found.");

function markFound(tab: Tab, found: Found, message: string): void {
  hexState(tab).hexMatch = found.match;
  hexState(tab).preview = false;
  tab.hexCursor = found.match.offset;
  tab.offset = tab.hexCursor - (tab.hexCursor % 4096);
  redraw(tab, "search");
  showMessage(message);
}

/** Find next or previous from the cursor. */
export async function findNext(tab: Tab, backwards: boolean): Promise<void> {
  if (!tab.stamp || !tab.path || tab.saving || session.finding) return;
  const query = await readSearch(tab);
  const searching = findMode(tab) === "bytes" ? "Searching for bytes…" : "Searching for text…";
  const at = matchAtCursor(tab);
  const inclusive = !(at && at.key === query.key && at.stamp === tab.stamp);
  const cursor = tab.hexCursor;
  const stamp = tab.stamp;
  session.finding = true;
  refreshButtons(tab);
  showMessage(searching);
  let shown = false;
  try {
    const found = await search(tab, query, cursor, backwards, inclusive);
    if (tab.hexCursor !== cursor || tab.stamp !== stamp || currentKey(tab) !== query.key) return;
    session.finding = false;
    shown = true;
    if (!found) {
      showMessage(notFoundText(tab));
      refreshButtons(tab);
      return;
    }
    markFound(tab, found, `Found at ${hexOffset(found.match.offset)}${found.wrapped ? " · Search wrapped" : ""}`);
  } finally {
    if (session.finding) {
      session.finding = false;
      refreshButtons(tab);
    }
    if (!shown && document.getElementById("message")?.textContent === searching) showMessage("");
  }
}

/** The replacement of Replace text match: encoded in the chosen encoding, or ASCII as is in regex mode. */
async function replacementBytes(tab: Tab, allowEmpty: boolean): Promise<Bytes> {
  const text = hexState(tab).hexReplacementText ?? "";
  if (findMode(tab) === "regex") {
    if (!isAscii(text)) throw "Enter ASCII replacement text.";
    return Array.from(new TextEncoder().encode(text));
  }
  if (text === "" && allowEmpty) return [];
  return encodeHexReplacementText(text, findEncoding(tab));
}

/** Replace match (the bytes box) or Replace text match (the replacement box). */
export async function replaceMatch(tab: Tab, withText: boolean): Promise<void> {
  if (!tab.stamp || !tab.path || tab.readOnly || tab.saving || session.replacingMatch) return;
  if (hasTextEdits(tab)) throw textEditsText;
  session.replacingMatch = true;
  try {
    const at = matchAtCursor(tab);
    if (!at) {
      const query = await readSearch(tab);
      const cursor = tab.hexCursor;
      const stamp = tab.stamp;
      const found = await search(tab, query, cursor, false, true);
      if (tab.hexCursor !== cursor || tab.stamp !== stamp || currentKey(tab) !== query.key) return;
      if (!found || found.wrapped) {
        showMessage("No further matches to replace.");
        return;
      }
      markFound(tab, found, `Found at ${hexOffset(found.match.offset)}. Click Replace again to replace it.`);
      return;
    }
    if (at.bytes === null) throw "Replace match supports matches of up to 256 bytes.";
    const bytes = withText ? await replacementBytes(tab, false) : undefined;
    const key = at.key;
    await byteEdit(tab, "overwrite", {
      match: { ...at, bytes: at.bytes },
      bytes,
      depends: () => [tab.hexCursor, hexState(tab).hexMatch === at, currentKey(tab) === key, withText ? hexState(tab).hexReplacementText : hexState(tab).hexBytesText],
    });
  } finally {
    session.replacingMatch = false;
  }
}

/** Replace all matches from the cursor to the end of the file. */
export async function replaceAll(tab: Tab): Promise<void> {
  if (!tab.stamp || !tab.path || tab.readOnly || tab.saving || session.replacingAll) return;
  if (hasTextEdits(tab)) throw textEditsText;
  session.replacingAll = true;
  try {
    const query = await readSearch(tab);
    let replacement: Bytes;
    if (findMode(tab) === "bytes") {
      const pairs = parseHexPairs(hexState(tab).hexBytesText ?? "");
      if (!pairs || pairs.length > maxPatternBytes) throw "Enter up to 256 hexadecimal replacement bytes.";
      replacement = pairs;
    } else {
      replacement = await replacementBytes(tab, true);
    }
    const hexQuery: HexReplaceQuery =
      query.regex !== undefined ? { kind: "asciiRegex", query: query.regex } : { kind: "bytes", pattern: query.bytes! };
    const path = tab.path;
    const stamp = tab.stamp;
    const start = tab.hexCursor;
    const hex = hexState(tab);
    const replacementText = hex.hexReplacementText;
    const bytesText = hex.hexBytesText;
    const still = captureHex(tab, () => [tab.hexCursor, currentKey(tab), hex.hexReplacementText, hex.hexBytesText]);
    const preview = await replaceHexMatches(path, stamp, hexQuery, start, replacement);
    if (!still.unchanged() || replacementText !== hex.hexReplacementText || bytesText !== hex.hexBytesText) return;
    if (preview.count === 0) {
      showMessage("No matches from the current offset.");
      return;
    }
    if (!preview.changed) {
      showMessage("The matching bytes already contain the replacement.");
      return;
    }
    const verb = replacement.length === 0 ? "Delete" : "Replace";
    const count = matchCount(preview.count);
    const confirmed = await confirmDialog(
      `${verb} ${count} from ${hexOffset(start)} to the end of ${tab.name} on disk?`,
      "Hex Replace All",
    );
    if (!confirmed) return;
    if (!still.unchanged()) throw "The file or search changed. Run Replace All again.";
    const done = replacement.length === 0 ? "Deleted" : "Replaced";
    await writeStep(
      tab,
      start,
      async (backup) => {
        const result = await replaceHexMatches(path, stamp, hexQuery, start, replacement, preview.count, backup);
        return { stamp: result.stamp, size: result.size };
      },
      () => undefined,
      `${done} ${count} in ${tab.name}.`,
    );
  } finally {
    session.replacingAll = false;
  }
}

/** Replace all is offered for a writable file of up to 16 MiB with a search. */
export const canReplaceAll = (tab: Tab) =>
  !tab.readOnly && !tab.saving && !session.replacingAll && tab.size > 0 && tab.size <= maxSizeChanging && searchText(tab).trim() !== "";
