// Texts that name a facility of the desktop. They differ between platforms, so
// every such word of the page is kept here.

/** The shortcut editor's refusal of a key without a modifier (or of Alt+F4). */
export const captureRefusal = "Use a modifier with a key, a function key, or Insert. The window manager reserves Alt+F4.";

/** Shown labels of rows whose identifier names a Windows facility; the identifiers stay. */
export const platformLabels: ReadonlyMap<string, string> = new Map([
  ["Run Windows program…", "Run program…"],
  ["Open Windows default apps", "Open default apps settings"],
  ["Translucent window (Mica)", "Translucent window"],
]);

/** The theme that follows the desktop's light or dark preference (its entry id stays "Theme: Windows default"). */
export const systemDefaultWords = "System default";

/** The translucent backdrop could not be turned on. */
export const translucentUnavailable = "The translucent window isn't available on this system.";
/** The chooser filter of a tool's program: executable files have any name here. */
export const programChooserFilter = { name: "Programs", extensions: [], programs: true };

/** A long path that was not found: the Open dialog may have cut it. */
export function longPathNotFoundText(lastCharacters: string): string {
  return `The Open dialog may have cut this long path, so the file wasn't found. Drag it in from the file manager instead. (…${lastCharacters})`;
}

/** The question when a read-only tab's file itself refuses writes. */
export const readOnlyFileQuestion = {
  title: "Read-only file",
  text: (name: string) =>
    `${name} has the read-only file permission, so saving over it will fail. Clear the read-only permission to save normally, or edit it anyway and keep your edits with Save As.`,
  clear: "Clear the read-only permission",
  edit: "Edit without saving over it",
};

/** Where deleted files go. */
export const trashName = "Trash";

/** Where the user picks default applications. */
export const defaultAppsPlace = "your desktop's settings";


/** The program form of the tool dialog and its refusal of a path that is not a full one. */
export const programDialogTitle = "Run program";
export const programPathRefusal = "Enter the full path of a program.";

/** The line break of a new document and of a text without any break (on Windows it is CR LF). */
export const platformLineBreak = "\n" as const;

/** The clipboard of the desktop, beside the numbered clipboards (its entry id stays "Activate clipboard 0"). */
export const systemClipboardWords = "System clipboard";

/** The taskbar copy's report. */
export const selectionCopiedText = "Selection copied to the clipboard.";
/** Where remembered passwords are kept, as the remote files' check boxes name it. */
export const rememberPasswordLabel = "Remember the password in the system keyring";
export const rememberItLabel = "Remember it in the system keyring";
/** The question about a certificate the system does not trust. */
export const untrustedCertificateText = (host: string) =>
  `The system doesn't trust the certificate of ${host} (it may be self-signed). Make sure its fingerprint is the one your server shows, then trust it:`;
