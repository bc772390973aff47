// The shell services as the page uses them: the generated wrappers of the
// shell client, with the close-requested listener and the dialog options the
// shell takes.

import {
  windowServices,
  clipboardServices,
  openDialog,
  saveDialog,
  type DialogFilter,
  type OpenDialogOptions,
  type SaveDialogOptions,
} from "../backend/shell";
import { listen, type Unlisten } from "../backend/transport";

export { invoke, listen, type Unlisten } from "../backend/transport";
export { application, pageSetup, printPage } from "../backend/shell";
export type { DialogFilter, OpenDialogOptions, PaperSetup, SaveDialogOptions } from "../backend/shell";

export const closeRequestedEvent = "brightquill://close-requested";

/** Shell services of the window that shows this page. */
export const currentWindow = {
  ...windowServices,
  /**
   * While any handler is registered the page decides about closing and must
   * call destroy to close; without one the shell closes the window itself.
   */
  onCloseRequested: (handler: () => void): Unlisten => listen<null>(closeRequestedEvent, () => handler()),
};

/** The options as the shell takes them: filters copied, `programs` only when set. */
function dialogOptions<T extends { filters?: DialogFilter[] }>(options: T): T {
  if (!options.filters) return options;
  const filters = options.filters.map((f) => ({ name: f.name, extensions: [...f.extensions], ...(f.programs ? { programs: true } : {}) }));
  return { ...options, filters };
}

/** The native file dialogs; null when cancelled. */
export const fileDialogs = {
  open: (options: OpenDialogOptions) => openDialog(dialogOptions(options)),
  save: (options: SaveDialogOptions) => saveDialog(dialogOptions(options)),
};

/** The system clipboard as text. */
export const clipboardText = clipboardServices;
