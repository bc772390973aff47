// Recovery joins the page: the start-up restore, the hand-overs taken once
// the window is ready, the checkpoint after every change, the close request
// and Settings › Ask before quitting.

import { toggleLabel } from "../commands/menuItem";
import type { Contributions } from "../contributions";
import { readySteps, showMessage, startupSteps, type PageContext } from "../frame/api";
import { menuRows } from "../menus/model";
import { windowClosing } from "../saving/points";
import { readGeneralSettings } from "../settings/general";
import { settings } from "../settings/store";
import { checkpoint, handOverStore, windowCloseHandler, windowCloseRunning } from "../tabs/points";
import { closeRunning, handleCloseRequest, markReady } from "./close";
import { handOverPayload, receiveTabs } from "./handover";
import { recoveryStore, schedule } from "./state";
import { receiveAtStart, restoreAtStart } from "./startup";
import { wizardQuestions } from "../wizard/questions";

async function toggleAskOnQuit(): Promise<void> {
  const on = !readGeneralSettings(settings()).askOnQuit;
  settings().setFlag("ask-on-quit", on);
  showMessage(on ? "Closing with unsaved edits will ask before discarding them." : "Unsaved tabs will resume on startup.");
}

export function install(c: Contributions): void {
  let page: PageContext | undefined;
  c.add(startupSteps, async (context) => {
    page = context;
    await restoreAtStart(context);
  });
  c.add(readySteps, async (context) => {
    markReady();
    await receiveAtStart(context);
  });
  c.add(windowCloseHandler, async () => {
    if (page) await handleCloseRequest(page);
  });
  c.add(checkpoint, () => schedule.change());
  c.add(handOverStore, {
    payload: handOverPayload,
    receive: receiveTabs,
    forget: async () => {
      schedule.cancel();
      schedule.closing = true;
      await recoveryStore().delete();
    },
  });
  c.add(wizardQuestions, {
    page: "Saving and closing",
    question: () => ({
      id: "ask-on-quit",
      label: "Unsaved edits when you close Brightquill",
      choices: [
        { value: "off", label: "Keep them for next time", detail: "Brightquill closes at once and reopens the unsaved tabs when it starts." },
        { value: "on", label: "Ask first", detail: "Closing with unsaved edits asks whether to discard them." },
      ],
      current: () => (readGeneralSettings(settings()).askOnQuit ? "on" : "off"),
      apply: (value) => settings().setFlag("ask-on-quit", value === "on"),
    }),
  });
  c.add(windowClosing, closeRunning);
  c.add(windowCloseRunning, closeRunning);
  c.add(menuRows, {
    menu: "Settings",
    rows: {
      "Ask before quitting": () => ({
        label: toggleLabel(readGeneralSettings(settings()).askOnQuit, "Ask before quitting"),
        id: "Ask before quitting",
        action: toggleAskOnQuit,
      }),
    },
  });
}
