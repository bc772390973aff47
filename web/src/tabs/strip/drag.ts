// Dragging a tab: past 5 px the pointer is captured; released over an entry
// the tab moves there, released outside the window it is dragged out.

import { runCommand } from "../../frame/api";
import { dragOut } from "../handOver";
import type { Tab } from "../tab";
import { win } from "../window";
import { dropIndex } from "./order";
import { moveTab } from "./operations";

const threshold = 5;

interface Drag {
  tab: Tab;
  label: HTMLElement;
  pointerId: number;
  x: number;
  y: number;
  moving: boolean;
}

let drag: Drag | undefined;
let swallowNextClick = false;

/** True once for the click that follows a real drag. */
export function swallowsClick(): boolean {
  const swallow = swallowNextClick;
  swallowNextClick = false;
  return swallow;
}

const outside = (e: PointerEvent) => e.clientX < 0 || e.clientY < 0 || e.clientX >= window.innerWidth || e.clientY >= window.innerHeight;

function clearMarks(): void {
  document.documentElement.classList.remove("tab-tearing-off");
  for (const entry of document.querySelectorAll("#tabs .drop-before, #tabs .drop-after")) entry.classList.remove("drop-before", "drop-after");
}

function entryUnder(e: PointerEvent): { entry: HTMLElement; after: boolean } | undefined {
  const entry = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>("#tabs .tab");
  if (!entry) return undefined;
  const box = entry.getBoundingClientRect();
  return { entry, after: e.clientX >= box.left + box.width / 2 };
}

function onMove(e: PointerEvent): void {
  if (!drag || e.pointerId !== drag.pointerId) return;
  if (!drag.moving) {
    if (Math.hypot(e.clientX - drag.x, e.clientY - drag.y) < threshold) return;
    drag.moving = true;
    try {
      drag.label.setPointerCapture(drag.pointerId);
    } catch {
      // The pointer went away meanwhile; the window listeners still follow it.
    }
  }
  clearMarks();
  if (outside(e)) {
    document.documentElement.classList.add("tab-tearing-off");
    return;
  }
  const under = entryUnder(e);
  under?.entry.classList.add(under.after ? "drop-after" : "drop-before");
}

function finish(e: PointerEvent | null): void {
  const ended = drag;
  if (!ended) return;
  drag = undefined;
  window.removeEventListener("pointermove", onMove, true);
  window.removeEventListener("pointerup", onUp, true);
  window.removeEventListener("pointercancel", onCancel, true);
  window.removeEventListener("blur", onBlur);
  clearMarks();
  if (!ended.moving) return;
  swallowNextClick = true;
  setTimeout(() => (swallowNextClick = false), 0);
  if (!e || !win.tabs.includes(ended.tab)) return;
  if (outside(e)) {
    void runCommand(() => dragOut(ended.tab, e.screenX, e.screenY));
    return;
  }
  const under = entryUnder(e);
  if (!under) return;
  const over = win.tabs.findIndex((t) => String(t.id) === under.entry.dataset.tabId);
  if (over >= 0) moveTab(ended.tab, dropIndex(win.tabs.indexOf(ended.tab), over, under.after));
}

function onUp(e: PointerEvent): void {
  if (drag && e.pointerId === drag.pointerId) finish(e);
}

function onCancel(e: PointerEvent): void {
  if (drag && e.pointerId === drag.pointerId) finish(null);
}

function onBlur(): void {
  finish(null);
}

/** A primary press on a tab's label; nothing happens until the pointer moves 5 px. */
export function startDrag(e: PointerEvent, tab: Tab): void {
  if (drag) finish(null);
  const label = (e.target as Element).closest<HTMLElement>(".tab-label");
  if (!label) return;
  drag = { tab, label, pointerId: e.pointerId, x: e.clientX, y: e.clientY, moving: false };
  window.addEventListener("pointermove", onMove, true);
  window.addEventListener("pointerup", onUp, true);
  window.addEventListener("pointercancel", onCancel, true);
  window.addEventListener("blur", onBlur);
}
