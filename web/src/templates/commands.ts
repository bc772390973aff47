// Advanced › Text templates: saving the selection, inserting from the picker,
// the palette or completion, and removing a template.

import type { Completion, CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { confirmDialog, promptDialog, runCommand, showMessage } from "../frame/api";
import { focusedView } from "../tabs/render";
import { listPicker } from "../tabs/points";
import { win } from "../tabs/window";
import { toolTransaction } from "../textTools/apply";
import { activeEditor, insertText, stillOnView } from "../textTools/runner";
import { placeholders, tokenize } from "./expand";
import { expansionTransaction } from "./ranges";
import { readTemplates, templateLimit, templateTextLimit, writeTemplates, type TextTemplate } from "./store";
import { askTemplateValues } from "./valuesDialog";

export const noTemplatesText = "No text templates saved.";
const placeholderLimit = 100;

/** The selection's non-empty ranges joined with line feeds. */
export function templateTextOf(view: EditorView): string {
  const state = view.state;
  return state.selection.ranges
    .filter((r) => !r.empty)
    .map((r) => state.sliceDoc(r.from, r.to))
    .join("\n");
}

export async function saveSelection(smart: boolean): Promise<void> {
  const text = templateTextOf(activeEditor());
  if (text.trim() === "" || text.length > templateTextLimit) throw "Select up to 65,536 characters of text for the template.";
  const answer = await promptDialog({ title: smart ? "Save smart template" : "Save text template", label: "Template name", accept: "Save" });
  const name = answer?.trim();
  if (!name) return;
  const list = readTemplates();
  const at = list.findIndex((t) => t.name === name);
  if (at >= 0) {
    if (!(await confirmDialog(`Replace the existing template named ${name}?`, "Save text template"))) return;
    list[at] = { name, text, smart };
  } else {
    if (list.length >= templateLimit) throw "Remove a saved template before adding another.";
    list.push({ name, text, smart });
  }
  writeTemplates(list);
  showMessage("Template saved.");
}

async function pickTemplate(title: string): Promise<TextTemplate | undefined> {
  const list = readTemplates();
  if (list.length === 0) throw noTemplatesText;
  const pick = contributions.last(listPicker);
  if (!pick) return undefined;
  const chosen = await pick(title, list.map((t) => ({ label: t.name, detail: t.text.slice(0, 80) })));
  return chosen === undefined ? undefined : list[chosen];
}

export async function insertFromPicker(): Promise<void> {
  const view = activeEditor();
  const template = await pickTemplate("Insert text template");
  if (template && focusedView() === view) await insertTemplate(view, template);
}

export async function removeTemplate(): Promise<void> {
  const template = await pickTemplate("Remove text template");
  if (!template) return;
  if (!(await confirmDialog(`Remove the template named ${template.name}?`, "Remove text template"))) return;
  writeTemplates(readTemplates().filter((t) => t.name !== template.name));
  showMessage("Template removed.");
}

/**
 * Inserts a template in the view: at every range, or in place of the typed
 * word when `word` is given (smart templates then see an empty selection text).
 */
export async function insertTemplate(view: EditorView, template: TextTemplate, word?: { from: number; to: number }): Promise<void> {
  if (!template.smart) {
    if (!word) return insertText(view, template.text);
    const { from, to } = word;
    view.dispatch(toolTransaction({ changes: { from, to, insert: template.text }, selection: EditorSelection.cursor(from + template.text.length) }));
    return;
  }
  const tokens = tokenize(template.text);
  const fields = placeholders(tokens);
  if (fields.length > placeholderLimit) throw "A template supports up to 100 distinct placeholders.";
  const tab = win.active;
  if (!tab) return;
  let values = new Map<string, string>();
  if (fields.length > 0) {
    const unchanged = stillOnView(view, true);
    const answered = await askTemplateValues(fields);
    if (!answered) return;
    if (!unchanged() || tab.readOnly || view.state.readOnly) return;
    values = answered;
  }
  const context = { now: new Date(), name: tab.name, path: tab.path };
  view.dispatch(expansionTransaction(view.state, tokens, values, context, word));
  view.focus();
}

/** The palette's entries: every template, inserted in the active editor. */
export function paletteTemplates(): { name: string; smart: boolean; insert: () => unknown }[] {
  return readTemplates().map((template) => ({
    name: template.name,
    smart: template.smart,
    insert: () => runCommand(() => insertTemplate(activeEditor(), template)),
  }));
}

const wordBefore = /[\p{L}\p{N}_][\p{L}\p{M}\p{N}_]*/u;

/** Explicit completion only: templates whose names start with the word before the single caret. */
export function templateCompletions(context: CompletionContext): CompletionResult | null {
  if (!context.explicit) return null;
  const state = context.state;
  if (state.readOnly || state.selection.ranges.length !== 1 || !state.selection.main.empty) return null;
  const word = context.matchBefore(wordBefore);
  const typed = (word?.text ?? "").toLowerCase();
  const options: Completion[] = readTemplates()
    .filter((t) => t.name.toLowerCase().startsWith(typed))
    .map((template) => ({
      label: template.name,
      detail: template.smart ? "Smart template" : "Template",
      type: "text",
      apply: (view: EditorView, _completion: Completion, from: number, to: number) =>
        void runCommand(() => insertTemplate(view, template, { from, to })),
    }));
  if (options.length === 0) return null;
  return { from: word?.from ?? context.pos, options, filter: false };
}
