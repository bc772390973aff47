// Texts of the command and menu side that name a facility of the desktop;
// they differ between platforms and are kept together here.

/** The shortcut editor's refusal of a key without a modifier (or of Alt+F4). */
export const captureRefusal = "Use a modifier with a key, a function key, or Insert. The window manager reserves Alt+F4.";

/** Shown labels of rows whose identifier names a Windows facility; the identifiers stay. */
export const platformLabels: ReadonlyMap<string, string> = new Map([
  ["Run Windows program…", "Run program…"],
  ["Open Windows default apps", "Open default apps settings"],
]);
