// The view options join the page: their menu rows, the title-bar mode
// buttons, the toolbar's pressed states, Escape out of Zen mode and the
// features every rendered pane carries.

import type { Contributions } from "../contributions";
import { completionStatus } from "@codemirror/autocomplete";
import { keyOrigin, keyStepsUnhandled } from "../commands/routing";
import { frameBuilt, runCommand, topDialog } from "../frame/api";
import { menuRows, menuSubmenus } from "../menus/model";
import { toolbarPressed } from "../menus/points";
import { focusedView } from "../tabs/render";
import { afterRender, tabRecordParts } from "../tabs/points";
import { win } from "../tabs/window";
import { mapRequests, refreshMap, wireMap } from "./documentMap";
import { syncPanes } from "./features";
import { lineNumbersInEffect } from "./modes";
import { foldingRows } from "./folding";
import { viewRows, viewSubmenus } from "./menuRows";
import * as o from "./options";
import { persistentSelectionOn } from "../editor/persistentSelection";
import { editorExtensions } from "../editor/setup";
import { wrapRecordPart } from "./wrap";

function wireFrame(app: HTMLElement): void {
  app.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest("#coding-mode, #plain-text") : null;
    if (!target) return;
    void runCommand(() => o.setMode(target.id === "coding-mode" ? "coding" : "plain"));
  });
  window.addEventListener("resize", () => void o.readFullscreen().catch(() => undefined));
  o.applyFrame();
}

/**
 * Escape leaves Zen mode once no other handler took it: not in a dialog or a
 * field (a panel's own Escape), nor while the editor has a selection to clear
 * or a completion list to close. Escape has no key text, so the event's key decides.
 */
function zenEscape(event: KeyboardEvent): boolean {
  if (event.key !== "Escape" || !o.zenOn() || event.defaultPrevented || topDialog()) return false;
  if (keyOrigin(event.target).origin === "field") return false;
  const view = focusedView();
  if (view) {
    const state = view.state;
    if (state.selection.ranges.length > 1 || !state.selection.main.empty || persistentSelectionOn(state)) return false;
    if (completionStatus(state) !== null) return false;
  }
  event.preventDefault();
  o.setZen(false);
  return true;
}

export function install(c: Contributions): void {
  o.installFeatures();
  c.add(tabRecordParts, wrapRecordPart);
  o.onFrameApplied(refreshMap);
  for (const rows of viewRows) c.add(menuRows, rows);
  c.add(menuRows, foldingRows);
  for (const submenu of viewSubmenus) c.add(menuSubmenus, submenu);
  c.add(frameBuilt, wireFrame);
  c.add(afterRender, () => {
    const tab = win.shown;
    if (tab && tab.state) syncPanes(tab, win.panes);
    refreshMap();
  });
  c.add(frameBuilt, wireMap);
  c.add(editorExtensions, mapRequests);
  c.add(keyStepsUnhandled, zenEscape);
  c.add(toolbarPressed, {
    id: "Line numbers",
    pressed: () => lineNumbersInEffect(o.mode(), o.general().lineNumbers, o.general().disableLineNumbers),
  });
  c.add(toolbarPressed, { id: "Word wrap", pressed: () => !!win.active && o.tabWraps(win.active) });
}
