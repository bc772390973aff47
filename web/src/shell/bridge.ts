// The page's only way to the backend: named commands and events over the
// shell's script interface.

export type Unlisten = () => void;

interface ShellInterface {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
}

declare global {
  interface Window {
    __BRIGHTQUILL__?: ShellInterface;
  }
}

function shell(): ShellInterface {
  const bridge = window.__BRIGHTQUILL__;
  if (!bridge) throw "The Brightquill shell is not available.";
  return bridge;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Calls a backend command or shell service; rejects with the plain error text. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await shell().invoke(command, args)) as T;
  } catch (error) {
    throw errorText(error);
  }
}

/** Listens to a backend event; the returned function stops listening. */
export function listen<T>(event: string, handler: (payload: T) => void): Unlisten {
  return shell().listen(event, (payload) => handler(payload as T));
}

export const closeRequestedEvent = "brightquill://close-requested";

/** Shell services of the window that shows this page. */
export const currentWindow = {
  /** Asks to close: the close-requested listeners decide, or the shell closes. */
  close: () => invoke<null>("window.close"),
  /** Closes the window now. */
  destroy: () => invoke<null>("window.destroy"),
  minimize: () => invoke<null>("window.minimize"),
  toggleMaximize: () => invoke<null>("window.toggle_maximize"),
  isMaximized: () => invoke<boolean>("window.is_maximized"),
  isFullscreen: () => invoke<boolean>("window.is_fullscreen"),
  isDecorated: () => invoke<boolean>("window.is_decorated"),
  startDragging: () => invoke<null>("window.start_dragging"),
  setFullscreen: (fullscreen: boolean) => invoke<null>("window.set_fullscreen", { fullscreen }),
  setAlwaysOnTop: (alwaysOnTop: boolean) => invoke<null>("window.set_always_on_top", { alwaysOnTop }),
  setTitle: (title: string) => invoke<null>("window.set_title", { title }),
  label: () => invoke<string>("window.label"),
  /**
   * While any handler is registered the page decides about closing and must
   * call destroy to close; without one the shell closes the window itself.
   */
  onCloseRequested: (handler: () => void): Unlisten => listen<null>(closeRequestedEvent, () => handler()),
};

export const application = {
  version: () => invoke<string>("app.version"),
  name: () => invoke<string>("app.name"),
  shellVersion: () => invoke<string>("app.shell_version"),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
  /** Also the files the user may run, whatever their name. */
  programs?: boolean;
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

function frozenOptions<T extends object>(options: T): Record<string, unknown> {
  const copy: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(options)) {
    if (value === undefined) continue;
    copy[key] = key === "filters" ? (value as DialogFilter[]).map((f) => ({ name: f.name, extensions: [...f.extensions], ...(f.programs ? { programs: true } : {}) })) : value;
  }
  return Object.freeze(copy);
}

/** The native file dialogs; null when cancelled. */
export const fileDialogs = {
  open: (options: OpenDialogOptions) => invoke<string | string[] | null>("dialog.open", frozenOptions(options)),
  save: (options: SaveDialogOptions) => invoke<string | null>("dialog.save", frozenOptions(options)),
};

/** The system clipboard as text. */
export const clipboardText = {
  read: () => invoke<string | null>("clipboard.read_text"),
  write: (text: string) => invoke<null>("clipboard.write_text", { text }),
};

/** The default paper and its margins, in millimetres. */
export interface PaperSetup {
  width: number;
  height: number;
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** The paper the printer uses by default. */
export const pageSetup = () => invoke<PaperSetup>("print.page_setup");

/** Prints the page as it is now: true once printed, false when the print dialog was canceled. */
export const printPage = () => invoke<boolean>("print.page");
