// Pure rules of the active-file commands.

import { trashName, defaultAppsPlace } from "../shell/platformWords";

/** The parent folder without its final separator; the root keeps it. */
export function folderPathOf(path: string): string {
  const at = path.lastIndexOf("/");
  if (at < 0) return "";
  return at === 0 ? "/" : path.slice(0, at);
}

/** The typed extensions: split at white space, commas and semicolons; each with a leading ".". */
export function parseExtensions(text: string): string[] {
  return text
    .split(/[\s,;]+/)
    .filter((part) => part !== "")
    .map((part) => (part.startsWith(".") ? part : `.${part}`));
}

export const extensionProposal = ".txt, .log, .md, .json, .csv";

export function deleteQuestion(name: string, modified: boolean): string {
  const question = `Move ${name} to the ${trashName} and close its tab?`;
  return modified ? `${question}\n\nThe tab has unsaved edits, which will be discarded.` : question;
}

export const movedText = (name: string) => `Moved ${name} to the ${trashName}.`;

export const registeredText = (count: number) =>
  count > 0 ? `Brightquill registered. Choose your defaults in ${defaultAppsPlace}.` : "Brightquill removed from the registered app list.";

export const algorithmNames = { md5: "MD5", crc32: "CRC-32", sha1: "SHA-1", sha256: "SHA-256" } as const;
