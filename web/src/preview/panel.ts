// The live preview panel beside the editor: renders the active Markdown or
// HTML tab 150 ms after its last change into a sandboxed frame, keeps the
// scroll position across renders of one tab, and maps double-clicks back to
// the source.

import type { Text } from "@codemirror/state";
import { contributions, point } from "../contributions";
import { el, failureText, showMessage } from "../frame/api";
import { languageOfTab } from "../languages/choice";
import { focusedView } from "../tabs/render";
import { hasEditableText, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import type * as Renderer from "./live-preview-render";
import type { PreviewKind, PreviewTheme } from "./live-preview-render";

/** The base theme the preview's Markdown style follows; "dark" until a theme says otherwise. */
export const previewTheme = point<() => PreviewTheme>("preview theme");

export interface PreviewRequest {
  id: number;
  text: Text;
  kind: PreviewKind;
  theme: PreviewTheme;
}

const debounce = 150;
// The renderer's attributes, named again here: importing them would put the
// lazily loaded renderer into the page's own bundle.
const sourceAttribute = "data-brightquill-source";
const revisionAttribute = "data-brightquill-preview";

let frame: HTMLIFrameElement | undefined;
let section: HTMLElement | undefined;
let last: PreviewRequest | undefined;
let revision = 0;
let renderedRevision = 0;
let renderedTab: number | undefined;
let restoreScroll = { x: 0, y: 0 };
let timer: ReturnType<typeof setTimeout> | undefined;
let renderer: Promise<typeof Renderer> | undefined;

export function previewKind(tab: Tab | null): PreviewKind | undefined {
  if (!tab || !hasEditableText(tab) || tab.hex) return undefined;
  const language = languageOfTab(tab)?.name;
  return language === "HTML" ? "html" : language === "Markdown" ? "markdown" : undefined;
}

function requestFor(tab: Tab | null): PreviewRequest | undefined {
  const kind = previewKind(tab);
  if (!tab?.livePreview || !kind || !tab.state) return undefined;
  return { id: tab.id, text: tab.state.doc, kind, theme: contributions.last(previewTheme)?.() ?? "dark" };
}

/** Builds the panel inside its section of the frame. */
export function buildPreviewPanel(): void {
  section = document.getElementById("live-preview") ?? undefined;
  if (!section) return;
  section.setAttribute("aria-label", "Live preview");
  const close = el("button", { className: "live-preview-close", text: "×", attrs: { type: "button", "aria-label": "Close live preview", title: "Close live preview" } });
  close.addEventListener("click", () => togglePreview());
  frame = el("iframe", { attrs: { title: "Live preview", sandbox: "allow-same-origin", referrerpolicy: "no-referrer" } });
  frame.addEventListener("load", pageLoaded);
  section.replaceChildren(el("header", {}, el("h2", { text: "Live preview" }), close), frame);
}

/** After a change of the active tab, its text, its preview flag or the theme. */
export function refreshPreview(): void {
  updatePreview(requestFor(win.active));
}

export function updatePreview(request: PreviewRequest | undefined): void {
  if (!frame || !section) return;
  if (
    request && last &&
    request.id === last.id && request.text === last.text && request.kind === last.kind && request.theme === last.theme
  ) {
    return;
  }
  if (!request && !last) return;
  const previous = last;
  last = request;
  revision += 1;
  clearTimeout(timer);
  section.hidden = !request;
  if (!request || request.id !== previous?.id) {
    frame.srcdoc = "";
    renderedTab = undefined;
  }
  if (!request) return;
  frame.title = request.kind === "html" ? "HTML preview" : "Markdown preview";
  frame.setAttribute("aria-busy", "true");
  const mine = revision;
  timer = setTimeout(() => void render(request, mine), debounce);
}

async function render(request: PreviewRequest, mine: number): Promise<void> {
  try {
    renderer ??= import("./live-preview-render");
    const { renderLivePreview } = await renderer;
    if (mine !== revision || !frame) return;
    const view = frame.contentWindow;
    restoreScroll = renderedTab === request.id && view ? { x: view.scrollX, y: view.scrollY } : { x: 0, y: 0 };
    const page = renderLivePreview(request.text.toString(), request.kind, request.theme, mine);
    renderedRevision = mine;
    renderedTab = request.id;
    frame.srcdoc = page;
  } catch (error) {
    renderer = undefined;
    frame?.removeAttribute("aria-busy");
    showMessage(failureText(error));
  }
}

function pageLoaded(): void {
  const doc = frame?.contentDocument;
  if (!frame || !doc) return;
  const shown = Number(doc.querySelector(`meta[${revisionAttribute}]`)?.getAttribute(revisionAttribute));
  if (shown !== revision || shown !== renderedRevision) return;
  frame.contentWindow?.scrollTo(restoreScroll.x, restoreScroll.y);
  frame.removeAttribute("aria-busy");
  // WebKit runs no listener of the page on a document sandboxed without
  // scripts, so these two only act where the engine allows it; a fragment
  // link still scrolls by itself and the sanitised page has no other links.
  doc.addEventListener("dblclick", (event) => {
    const source = (event.target as Element | null)?.closest?.(`[${sourceAttribute}]`)?.getAttribute(sourceAttribute);
    moveCaret(source);
  });
  doc.addEventListener("click", (event) => {
    const link = (event.target as Element | null)?.closest?.("a, area");
    if (!link) return;
    event.preventDefault();
    const href = link.getAttribute("href") ?? "";
    if (event.detail > 1 || !href.startsWith("about:srcdoc#")) return;
    const written = href.slice("about:srcdoc#".length);
    let fragment = written;
    try {
      fragment = decodeURIComponent(written);
    } catch {
      // as written
    }
    doc.getElementById(fragment)?.scrollIntoView();
  });
}

function moveCaret(source: string | null | undefined): void {
  if (source === null || source === undefined || !/^\d+$/.test(source)) return;
  const view = focusedView() ?? win.panes[0];
  const offset = Number(source);
  if (!view || offset > view.state.doc.length) return;
  view.dispatch({ selection: { anchor: offset }, scrollIntoView: true });
  view.focus();
}

/** View › Panels › Show or Hide live preview, and the panel's close button. */
export function togglePreview(): void {
  const tab = win.active;
  if (!tab) return;
  tab.livePreview = !tab.livePreview;
  refreshPreview();
  for (const pane of win.panes) pane.requestMeasure();
  (focusedView() ?? win.panes[0])?.focus();
}
