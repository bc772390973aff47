// The live preview panel beside the editor: renders the active Markdown or
// HTML tab 150 ms after its last change into a sandboxed frame, keeps the
// scroll position across renders of one tab, and maps double-clicks back to
// the source. The rendering runs in a worker; the frame loads a tab's first
// page whole and then takes each next page as patches of the blocks that
// changed, applied to its document in place.
//
// WebKit runs no listener, not even one of this page, on a document sandboxed
// without scripts. So the frame takes no pointer events itself: the box around
// it receives them, finds what lies under the pointer in the frame's document
// and scrolls, selects, follows fragment links and moves the caret for it.

import type { Text } from "@codemirror/state";
import { contributions, point } from "../contributions";
import { el, failureText, showMessage } from "../frame/api";
import { tabLanguage } from "../languages/choice";
import { focusedView } from "../tabs/render";
import { hasEditableText, type Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { WorkerClient } from "../workers/workerClient";
import type { PageParts, PreviewKind, PreviewTheme, PreviewUpdate } from "./live-preview-render";
import { applyPatches, groupsOf, type PageGroups } from "./patch";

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

interface RenderWork {
  text: string;
  kind: PreviewKind;
  theme: PreviewTheme;
  revision: number;
  fresh: boolean;
}

let renderer: WorkerClient<RenderWork, PreviewUpdate> | undefined;
/** A render running in the worker. */
let rendering = false;
/** The latest render asked for while another ran or a whole page loaded. */
let waiting: { request: PreviewRequest; mine: number } | undefined;
/** The page the frame shows, as groups the next patches apply to; undefined when only a whole page will do. */
let shown: { tab: number; kind: PreviewKind; groups: PageGroups } | undefined;
/** The whole page the frame is loading, with its groups: the next render waits for it. */
let loadingParts: { revision: number; tab: number; kind: PreviewKind; parts: PageParts } | undefined;

const renderLimit = 120_000;

function previewRenderer(): WorkerClient<RenderWork, PreviewUpdate> {
  renderer ??= new WorkerClient<RenderWork, PreviewUpdate>(
    () => new Worker(new URL("./live-preview-worker.ts", import.meta.url), { type: "module", name: "live-preview-worker" }),
    {
      busy: "The live preview is already rendering.",
      badTimeout: "Invalid live preview time limit.",
      failed: "The live preview could not be rendered.",
      unreadable: "Could not read the live preview.",
      timedOut: "The live preview took too long to render.",
      canceled: "The live preview was canceled.",
    },
  );
  return renderer;
}

export function previewKind(tab: Tab | null): PreviewKind | undefined {
  if (!tab || !hasEditableText(tab) || tab.hex) return undefined;
  const language = tabLanguage(tab)?.name;
  return language === "HTML" ? "html" : language === "Markdown" ? "markdown" : undefined;
}

/** The tabs whose live preview is shown. */
const previewed = new WeakSet<Tab>();

/** The tab's live preview is switched on. */
export const previewShown = (tab: Tab | null): boolean => !!tab && previewed.has(tab);

function requestFor(tab: Tab | null): PreviewRequest | undefined {
  // Runs after every edit: the language is looked up only while the preview is shown.
  if (!tab || !previewShown(tab) || !tab.state) return undefined;
  const kind = previewKind(tab);
  if (!kind) return undefined;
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
  const page = el("div", { className: "live-preview-page", attrs: { tabindex: "-1" } }, frame);
  page.addEventListener("mousedown", (event) => pressed(page, event));
  page.addEventListener("mousemove", (event) => hovered(page, event));
  page.addEventListener("click", clicked);
  page.addEventListener("dblclick", (event) => moveCaret(elementAt(event)?.closest(`[${sourceAttribute}]`)?.getAttribute(sourceAttribute)));
  page.addEventListener("wheel", wheeled, { passive: false });
  page.addEventListener("keydown", keyed);
  section.replaceChildren(el("header", {}, el("h2", { text: "Live preview" }), close), page);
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
    shown = undefined;
    loadingParts = undefined;
  }
  if (!request) return;
  frame.title = request.kind === "html" ? "HTML preview" : "Markdown preview";
  frame.setAttribute("aria-busy", "true");
  const mine = revision;
  timer = setTimeout(() => void render(request, mine), debounce);
}

/** Renders in the worker; one render at a time, the latest request waiting for the one running. */
async function render(request: PreviewRequest, mine: number): Promise<void> {
  if (mine !== revision || !frame) return;
  if (rendering || loadingParts) {
    waiting = { request, mine };
    return;
  }
  rendering = true;
  try {
    const patchable = shown?.tab === request.id && shown.kind === request.kind ? shown : undefined;
    const update = await previewRenderer().run(
      { text: request.text.toString(), kind: request.kind, theme: request.theme, revision: mine, fresh: !patchable },
      undefined,
      renderLimit,
    );
    // The tab is no longer shown: its next render starts afresh.
    if (!frame || !section || section.hidden || last?.id !== request.id) {
      shown = undefined;
      return;
    }
    if (update.kind === "patch") {
      const doc = frame.contentDocument;
      if (patchable && shown === patchable && doc && applyPatches(doc, patchable.groups, update, mine)) {
        renderedRevision = mine;
        renderedTab = request.id;
        if (mine === revision) frame.removeAttribute("aria-busy");
      } else {
        // The page could not take the patches: it is rendered whole instead.
        shown = undefined;
        waiting ??= { request, mine };
      }
      return;
    }
    const view = frame.contentWindow;
    restoreScroll = renderedTab === request.id && view ? { x: view.scrollX, y: view.scrollY } : { x: 0, y: 0 };
    renderedRevision = mine;
    renderedTab = request.id;
    shown = undefined;
    loadingParts = { revision: mine, tab: request.id, kind: request.kind, parts: { head: update.head, body: update.body } };
    frame.srcdoc = update.page;
  } catch (error) {
    shown = undefined;
    frame?.removeAttribute("aria-busy");
    showMessage(failureText(error));
  } finally {
    rendering = false;
    if (!loadingParts) renderWaiting();
  }
}

function renderWaiting(): void {
  const next = waiting;
  waiting = undefined;
  if (next && next.mine === revision) void render(next.request, next.mine);
}

function pageLoaded(): void {
  const doc = frame?.contentDocument;
  if (!frame || !doc) return;
  const shownRevision = Number(doc.querySelector(`meta[${revisionAttribute}]`)?.getAttribute(revisionAttribute));
  if (loadingParts && shownRevision === loadingParts.revision) {
    const groups = groupsOf(doc, loadingParts.parts);
    shown = groups ? { tab: loadingParts.tab, kind: loadingParts.kind, groups } : undefined;
    loadingParts = undefined;
    renderWaiting();
  }
  if (shownRevision !== revision || shownRevision !== renderedRevision) return;
  frame.contentWindow?.scrollTo(restoreScroll.x, restoreScroll.y);
  frame.removeAttribute("aria-busy");
}

/** The frame's document and where a pointer event falls in it. */
function pointInPage(event: MouseEvent): { doc: Document; x: number; y: number } | undefined {
  const doc = frame?.contentDocument;
  if (!frame || !doc?.documentElement) return undefined;
  const box = frame.getBoundingClientRect();
  return { doc, x: event.clientX - box.left, y: event.clientY - box.top };
}

function elementAt(event: MouseEvent): Element | null {
  const point = pointInPage(event);
  return point ? point.doc.elementFromPoint(point.x, point.y) : null;
}

const linkAt = (event: MouseEvent): Element | null | undefined => elementAt(event)?.closest("a, area");

type Drag = { kind: "select"; anchor: Node; offset: number } | { kind: "scroll"; y: number; top: number; ratio: number };

/** A press selects text from the pressed character or, on the scroll bar, drags the page. */
function pressed(page: HTMLElement, event: MouseEvent): void {
  const point = pointInPage(event);
  const view = frame?.contentWindow;
  if (event.button !== 0 || !point || !view) return;
  event.preventDefault();
  page.focus({ preventScroll: true });
  const root = point.doc.documentElement;
  let drag: Drag | undefined;
  if (point.x >= root.clientWidth) {
    drag = { kind: "scroll", y: event.clientY, top: view.scrollY, ratio: root.scrollHeight / Math.max(1, root.clientHeight) };
  } else if (event.detail === 1 && point.y < root.clientHeight) {
    const caret = point.doc.caretRangeFromPoint(point.x, point.y);
    if (caret) {
      point.doc.getSelection()?.collapse(caret.startContainer, caret.startOffset);
      drag = { kind: "select", anchor: caret.startContainer, offset: caret.startOffset };
    }
  }
  if (!drag) return;
  const moved = (move: MouseEvent): void => dragTo(drag, move);
  const released = (): void => {
    document.removeEventListener("mousemove", moved);
    document.removeEventListener("mouseup", released);
  };
  document.addEventListener("mousemove", moved);
  document.addEventListener("mouseup", released);
}

function dragTo(drag: Drag, event: MouseEvent): void {
  const point = pointInPage(event);
  const view = frame?.contentWindow;
  if (!point || !view) return;
  if (drag.kind === "scroll") {
    view.scrollTo(view.scrollX, drag.top + (event.clientY - drag.y) * drag.ratio);
    return;
  }
  const caret = point.doc.caretRangeFromPoint(point.x, point.y);
  if (caret) point.doc.getSelection()?.setBaseAndExtent(drag.anchor, drag.offset, caret.startContainer, caret.startOffset);
}

function hovered(page: HTMLElement, event: MouseEvent): void {
  if (event.buttons === 0) page.style.cursor = linkAt(event)?.hasAttribute("href") ? "pointer" : "";
}

/** A single click on a link to a fragment of the page scrolls to it; every other link does nothing. */
function clicked(event: MouseEvent): void {
  const href = linkAt(event)?.getAttribute("href") ?? "";
  if (event.detail > 1 || !href.startsWith("about:srcdoc#")) return;
  const written = href.slice("about:srcdoc#".length);
  let fragment = written;
  try {
    fragment = decodeURIComponent(written);
  } catch {
    // as written
  }
  frame?.contentDocument?.getElementById(fragment)?.scrollIntoView();
}

function wheeled(event: WheelEvent): void {
  const view = frame?.contentWindow;
  if (!view) return;
  event.preventDefault();
  const unit = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 40 : event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? view.innerHeight : 1;
  view.scrollBy(event.deltaX * unit, event.deltaY * unit);
}

function keyed(event: KeyboardEvent): void {
  const view = frame?.contentWindow;
  if (!view || event.ctrlKey || event.altKey || event.metaKey) return;
  const page = view.innerHeight * 0.9;
  const steps: Record<string, [number, number]> = {
    ArrowUp: [0, -40], ArrowDown: [0, 40], ArrowLeft: [-40, 0], ArrowRight: [40, 0],
    PageUp: [0, -page], PageDown: [0, page], " ": [0, event.shiftKey ? -page : page],
  };
  const step = steps[event.key];
  if (event.key === "Home" || event.key === "End") view.scrollTo(view.scrollX, event.key === "Home" ? 0 : view.document.documentElement.scrollHeight);
  else if (step) view.scrollBy(step[0], step[1]);
  else return;
  event.preventDefault();
  event.stopPropagation();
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
  if (previewed.has(tab)) previewed.delete(tab);
  else previewed.add(tab);
  refreshPreview();
  for (const pane of win.panes) pane.requestMeasure();
  (focusedView() ?? win.panes[0])?.focus();
}
