// The files named on the first launch's command line, until the start-up
// handling with its report of failures and forwarded launches takes over:
// each record opens activated (read-only when asked, at its line and column)
// and each failure is shown in the status line.

import { startupFiles, type StartupFile } from "../documents/shellCommands";
import { showMessage } from "../frame/api";
import { goToPosition, openDocument } from "./lifecycle";
import { win } from "./window";

async function openRecord(record: StartupFile): Promise<void> {
  if (record.missing) throw `Couldn't open ${record.path}: can't find it.`;
  const tab = await openDocument(record.path, record.readOnly ? { readOnly: true } : {});
  if (tab !== win.active || !tab.state || (record.line === null && record.column === null)) return;
  const doc = tab.state.doc;
  const line = doc.line(Math.max(1, Math.min(record.line ?? doc.lineAt(tab.state.selection.main.head).number, doc.lines)));
  const position = Math.min(line.from + Math.max(0, (record.column ?? 1) - 1), line.to);
  goToPosition(position);
}

let queue: Promise<void> = Promise.resolve();

/** Takes the start-up file list and opens it; runs are queued one after the other. */
export function handleStartupFiles(): Promise<void> {
  queue = queue.then(async () => {
    for (const record of await startupFiles()) {
      try {
        await openRecord(record);
      } catch (error) {
        showMessage(String(error));
      }
    }
  });
  return queue;
}
