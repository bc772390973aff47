// Sentences of the tab lifecycle that name a facility of the desktop; they
// differ between platforms and are kept together here.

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
