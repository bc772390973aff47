// Saved text templates: the "brightquill-text-templates" list.

import { settings } from "../settings/store";

export interface TextTemplate {
  name: string;
  text: string;
  smart: boolean;
}

export const templatesKey = "text-templates";
export const templateLimit = 100;
export const templateTextLimit = 65_536;

function record(item: unknown): TextTemplate | undefined {
  if (typeof item !== "object" || item === null) return undefined;
  const { name, text, smart } = item as Record<string, unknown>;
  if (typeof name !== "string" || typeof text !== "string") return undefined;
  return { name, text, smart: smart === true };
}

export function readTemplates(): TextTemplate[] {
  return settings().jsonList(templatesKey, record, templateLimit);
}

export function writeTemplates(list: readonly TextTemplate[]): void {
  settings().setJson(templatesKey, list);
}
