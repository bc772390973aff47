// The texts of the Replace in Files preview that carry counts.

import { grouped } from "../text/numbers";

export function previewStatus(files: number, skipped: number, truncated: boolean): string {
  return `${grouped(files)}${truncated ? "+" : ""} files would change. ${grouped(skipped)} skipped. Review and approve each file you want to update.`;
}

export function applyLabel(approved: number): string {
  if (approved === 0) return "Replace in approved files";
  return `Replace in ${grouped(approved)} approved ${approved === 1 ? "file" : "files"}`;
}

export const replacements = (count: number) => `${grouped(count)} replacement(s)`;
