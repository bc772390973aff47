// File following: the active tab keeps in step with a file that grows. Each
// step reads only what the file appended since the last one, checked against
// the end of the document, and appends it outside the undo history; when the
// file changed otherwise a whole read compares its text with the document
// chunk by chunk and reloads it when it no longer begins with it.

import { Transaction, type Text } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { fileStamp, openFile, readFileTail, type AppendedText } from "../backend/documents";
import { rememberedEncoding, type Encoding } from "../documents/encodings";
import { followAppend } from "../editor/setup";
import { failureText, showMessage } from "../frame/api";
import { detectLineBreaks, type LineBreak } from "../text/lineBreaks";
import { setTextFromFile } from "./lifecycle";
import { checkpoint, windowCloseRunning } from "./points";
import { refreshStrip, renderActive } from "./render";
import { setDetectedChange } from "./detectedChanges";
import { followingOf, setFollowing } from "./following";
import { hasEditableText, isModified, type Tab } from "./tab";
import { win } from "./window";

export const stepEveryMs = 1000;

/** The pane that takes the follow edits: the focused one of the shown tab. */
const shownPane = () => win.panes[win.focusedPane] ?? win.panes[0]!;

/** Whether `text` begins with the whole document, compared chunk by chunk. */
export function startsWithDocument(text: string, doc: Text): boolean {
  if (text.length < doc.length) return false;
  let at = 0;
  for (const iter = doc.iter(); !iter.next().done; ) {
    const chunk = iter.value;
    if (!text.startsWith(chunk, at)) return false;
    at += chunk.length;
  }
  return true;
}

/** How many characters at the end of the document the tail read checks. */
const knownLength = 64;

/** The document's last characters as its file holds them (its line breaks), never half a surrogate pair. */
export function knownEnd(doc: Text, eol: LineBreak, length = knownLength): string {
  let from = Math.max(0, doc.length - length);
  const first = doc.sliceString(from, from + 1).charCodeAt(0);
  if (from > 0 && first >= 0xdc00 && first <= 0xdfff) from++;
  const text = doc.sliceString(from);
  return eol === "\n" ? text : text.replaceAll("\n", eol);
}

/**
 * The line break of the file after `appended` joins the document's file
 * (whose break is `eol`, unmixed), as a whole read would find it; undefined
 * when the whole text would mix kinds. (A file ending in CR whose appended
 * text starts with LF is one of those: its breaks are CR.)
 */
export function appendedLineBreak(doc: Text, eol: LineBreak, appended: string): LineBreak | undefined {
  const hadBreaks = doc.lines > 1;
  const added = detectLineBreaks(appended);
  if (added.mixed) return undefined;
  if (!hadBreaks) return added.eol;
  if (!/[\r\n]/.test(appended)) return eol;
  return added.eol === eol ? eol : undefined;
}

export function canFollow(tab: Tab | null): boolean {
  return hasEditableText(tab) && tab.path !== null && !tab.saving;
}

function stop(tab: Tab, message: string): void {
  if (!followingOf(tab)) return;
  setFollowing(tab, false);
  showMessage(message);
  refreshStrip();
}

/** The followed tab's edit (or any other reason) stops following with its message. */
export const stopFollowing = stop;

function caretToEnd(): void {
  const end = win.panes[0]?.state.doc.length ?? 0;
  for (const pane of win.panes) {
    pane.dispatch({ selection: { anchor: end }, effects: EditorView.scrollIntoView(end, { y: "end" }), annotations: followAppend.of(true) });
  }
}

/** View › Follow file updates / Stop following file updates. */
export async function toggleFollowing(tab: Tab | null = win.active): Promise<void> {
  if (!tab || !canFollow(tab) || tab !== win.active) return;
  if (followingOf(tab)) {
    stop(tab, "File following stopped.");
    return;
  }
  if (isModified(tab)) throw "Save your changes before following this file.";
  setFollowing(tab, true);
  caretToEnd();
  showMessage(`Following ${tab.name}`);
  refreshStrip();
  await followStep();
}

let stepping = false;

const changedWhileOpening = "File changed while opening. Open it again.";

/** Opens a file that may be growing while it is read: a read that saw it change is tried again, a few times. */
async function openGrowing(path: string, encoding: Encoding | undefined, still: () => boolean) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await openFile(path, encoding);
    } catch (error) {
      if (attempt >= 4 || failureText(error) !== changedWhileOpening || !still()) throw error;
    }
  }
}

/**
 * What the file appended to the shown document, with the line break of the
 * whole; undefined when a whole read must decide (nothing appended, the file
 * replaced, shortened or changed before its end, or a read that failed).
 */
async function readAppended(tab: Tab, path: string): Promise<{ appended: AppendedText; eol: LineBreak } | undefined> {
  if (tab !== win.shown || win.panes.length === 0 || tab.mixedEol || !tab.state || !tab.cleanEncoding || !tab.stamp) return undefined;
  const doc = tab.state.doc;
  let appended: AppendedText | null;
  try {
    appended = await readFileTail(path, tab.stamp, tab.size, knownEnd(doc, tab.eol), tab.cleanEncoding);
  } catch {
    return undefined;
  }
  if (!appended || appended.text === "") return undefined;
  const eol = appendedLineBreak(doc, tab.eol, appended.text);
  return eol === undefined ? undefined : { appended, eol };
}

/** Appends to the shown tab's panes in one edit outside the history, carets at the end. */
function appendToPanes(tab: Tab, insert: string): void {
  const from = tab.state!.doc.length;
  if (insert !== "") {
    const focused = shownPane();
    focused.dispatch({
      changes: { from, insert },
      selection: { anchor: from + insert.length },
      effects: EditorView.scrollIntoView(from + insert.length, { y: "end" }),
      annotations: [followAppend.of(true), Transaction.addToHistory.of(false)],
    });
    for (const pane of win.panes) {
      if (pane !== focused) pane.dispatch({ selection: { anchor: pane.state.doc.length }, effects: EditorView.scrollIntoView(pane.state.doc.length, { y: "end" }) });
    }
  }
  tab.state = shownPane().state;
  tab.clean = tab.state.doc;
}

const withLineFeeds = (text: string) => (text.includes("\r") ? text.replace(/\r\n?/g, "\n") : text);

/** One step of following the active tab; never two at a time. */
export async function followStep(): Promise<void> {
  const tab = win.active;
  if (stepping || !tab || !followingOf(tab) || contributions.any(windowCloseRunning) || document.visibilityState !== "visible") return;
  if (!tab.path || !tab.state || tab.saving || tab.hex) return;
  if (isModified(tab)) {
    stop(tab, "File following stopped because the document has unsaved changes.");
    return;
  }
  stepping = true;
  const began = performance.now();
  const path = tab.path;
  const stamp = tab.stamp;
  const doc = tab.state.doc;
  const still = () => win.active === tab && followingOf(tab) !== undefined && tab.path === path && tab.stamp === stamp && tab.state?.doc === doc && !tab.saving;
  try {
    const now = await fileStamp(path);
    if (!still()) return;
    if (now === stamp) {
      const follow = followingOf(tab);
      if (follow?.issue !== undefined) {
        follow.issue = undefined;
        showMessage(`Following ${tab.name}`);
      }
      return;
    }
    const tail = await readAppended(tab, path);
    if (!still()) return;
    if (tail) {
      tab.size = tail.appended.size;
      tab.stamp = tail.appended.stamp;
      // Hashed once following ends: the hash fetch passes over a following tab.
      tab.contentHash = undefined;
      setDetectedChange(tab, undefined);
      appendToPanes(tab, withLineFeeds(tail.appended.text));
      tab.eol = tail.eol;
      tab.cleanEol = tail.eol;
      tab.mixedEol = false;
    } else {
      const opened = await openGrowing(path, rememberedEncoding(tab.cleanEncoding), still);
      if (!still()) return;
      if (opened.text === null) {
        stop(tab, "File following stopped. The file is no longer available as editable text.");
        return;
      }
      tab.size = opened.size;
      tab.stamp = opened.stamp;
      tab.contentHash = opened.contentHash ?? undefined;
      setDetectedChange(tab, undefined);
      const text = withLineFeeds(opened.text);
      const breaks = detectLineBreaks(opened.text);
      const encoding = opened.encoding ?? "utf8";
      if (tab === win.shown && win.panes.length > 0 && !breaks.mixed && !tab.mixedEol && startsWithDocument(text, tab.state.doc)) {
        appendToPanes(tab, text.slice(tab.state.doc.length));
        tab.encoding = encoding;
        tab.cleanEncoding = encoding;
        tab.eol = breaks.eol;
        tab.cleanEol = breaks.eol;
        tab.mixedEol = breaks.mixed;
      } else {
        setTextFromFile(tab, opened.text, text.length, encoding);
        renderActive();
        caretToEnd();
      }
    }
    const follow = followingOf(tab);
    if (follow) follow.issue = undefined;
    refreshStrip();
    contributions.notify(checkpoint);
    showMessage(`Following ${tab.name}`);
    // Read by the benchmarks.
    performance.measure("brightquill-follow-step", { start: began });
  } catch (error) {
    const text = failureText(error);
    const follow = followingOf(tab);
    if (still() && follow && follow.issue !== text) {
      follow.issue = text;
      showMessage(`Waiting for ${tab.name} to become available: ${text}`);
    }
  } finally {
    stepping = false;
  }
}


export function startFollowing(): void {
  setInterval(() => void followStep(), stepEveryMs);
}
