// The "Inspect JSON" dialog: the document as a tree whose containers fill in
// when first expanded, 100 entries at a time, with search and in-place edits.
// It only answers what to do; the caller applies it to the editor.

import { readClipboard, systemClipboard, writeClipboard } from "../documents/clipboards";
import { el, runDialog, showMessage } from "../frame/api";
import { checkedText, cut, deleteEntry, duplicateEntry, entryRows, matchStatus, searchJson, hitLimit, type Entry, type ValueCheck } from "./edits";
import { errorText, isContainer, propertyName, rootValue, sourceOf, type JsonNode, type ParsedJson } from "./syntax";

export type InspectorOutcome =
  | { kind: "select"; from: number; to: number }
  | { kind: "replace"; from: number; to: number; insert: string; select?: { from: number; to: number } };

const pageSize = 100;
let nextId = 0;

function action(text: string, label: string): HTMLButtonElement {
  return el("button", { className: "json-action", text, attrs: { type: "button", "aria-label": label } });
}

/** What every part of one open inspector uses: the parsed text, the dialog's answer and its status line. */
interface Inspector {
  parsed: ParsedJson;
  finish: (outcome: InspectorOutcome | undefined) => void;
  say: (text: string) => void;
}

type Span = { from: number; to: number };

const inDocument = (ins: Inspector, node: Span): Span => ({ from: node.from + ins.parsed.offset, to: node.to + ins.parsed.offset });

const selectNode = (ins: Inspector, node: Span) => ins.finish({ kind: "select", ...inDocument(ins, node) });

function replaceNode(ins: Inspector, node: Span, insert: string): void {
  const r = inDocument(ins, node);
  ins.finish({ kind: "replace", ...r, insert, select: { from: r.from, to: r.from + insert.length } });
}

/** An invalid text: its error position and "Go to error". */
function errorView(parsed: ParsedJson, body: HTMLElement, buttons: HTMLElement, close: HTMLButtonElement, finish: Inspector["finish"]): HTMLButtonElement {
  const at = parsed.error ?? 0;
  body.append(el("p", { className: "dialog-text", text: errorText(parsed.text, at) }));
  const goTo = el("button", { text: "Go to error", className: "primary", attrs: { type: "button" } });
  goTo.addEventListener("click", () => {
    const next = parsed.text[at];
    const to = next !== undefined && next !== "\n" ? at + String.fromCodePoint(parsed.text.codePointAt(at)!).length : at;
    finish({ kind: "select", from: at, to });
  });
  buttons.append(goTo, close);
  return goTo;
}

// Tree rows

/** The inline form of Edit value and Rename key. */
function editForm(ins: Inspector, row: HTMLElement, node: JsonNode, wanted: ValueCheck, fieldLabel: string): void {
  row.querySelector(".json-edit")?.remove();
  const field = el("input", { attrs: { type: "text", "aria-label": fieldLabel, spellcheck: "false", autocomplete: "off" } });
  field.value = sourceOf(ins.parsed, node);
  const cancel = el("button", { text: "Cancel edit", attrs: { type: "button" } });
  const apply = el("button", { text: "Apply", attrs: { type: "submit" } });
  const form = el("form", { className: "json-edit" }, field, cancel, apply);
  cancel.addEventListener("click", () => form.remove());
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const checked = checkedText(field.value, wanted);
    if ("error" in checked) ins.say(checked.error);
    else replaceNode(ins, node, checked.text);
  });
  row.append(form);
  field.focus();
  field.select();
}

/** One tree row for a value with its label; `entry` for members and elements. */
function treeRow(ins: Inspector, label: string, value: JsonNode, level: number, entry?: Entry): HTMLLIElement {
  const item = el("li", { attrs: { role: "treeitem", "aria-level": String(level), "aria-label": label } });
  const line = el("div", { className: "json-row" });
  item.append(line);
  const container = isContainer(value);
  const main = el("button", {
    className: "json-label",
    text: container ? `${label} ${value.name === "Object" ? "{}" : "[]"}` : `${label} = ${cut(sourceOf(ins.parsed, value))}`,
    attrs: { type: "button" },
  });
  line.append(main);
  if (container) {
    disclosure(ins, item, main, value, level);
    const selectButton = action("Select in editor", `Select ${label} in editor`);
    selectButton.addEventListener("click", () => selectNode(ins, value));
    line.append(selectButton);
  } else {
    main.addEventListener("click", () => selectNode(ins, value));
    const edit = action("Edit value", `Edit value for ${label}`);
    edit.addEventListener("click", () => editForm(ins, line, value, "value", `Value of ${label}`));
    line.append(edit);
  }
  const member = entry?.node.name === "Property" ? entry.node : undefined;
  const keyNode = member ? propertyName(member) : null;
  if (keyNode) {
    const rename = action("Rename key", `Rename key ${label}`);
    rename.addEventListener("click", () => editForm(ins, line, keyNode, "key", `Key ${label}`));
    line.append(rename);
  }
  line.append(moreActions(ins, label, value, entry));
  if (entry) {
    const remove = action("Delete", `Delete ${label}`);
    remove.addEventListener("click", () => ins.finish({ kind: "replace", ...deleteEntry(ins.parsed, entry) }));
    line.append(remove);
  }
  return item;
}

/** A container's label expands and collapses it; its entries are made on the first expansion. */
function disclosure(ins: Inspector, item: HTMLLIElement, main: HTMLButtonElement, value: JsonNode, level: number): void {
  let group: HTMLUListElement | undefined;
  main.setAttribute("aria-expanded", "false");
  item.setAttribute("aria-expanded", "false");
  main.addEventListener("click", () => {
    const open = main.getAttribute("aria-expanded") !== "true";
    if (open && !group) {
      group = el("ul", { attrs: { role: "group" } });
      fill(ins, group, value, level + 1);
      item.append(group);
    }
    if (group) group.hidden = !open;
    main.setAttribute("aria-expanded", String(open));
    item.setAttribute("aria-expanded", String(open));
  });
}

/** "More actions": Copy value, Replace with clipboard and, for an entry, Duplicate entry, made on first use. */
function moreActions(ins: Inspector, label: string, value: JsonNode, entry: Entry | undefined): HTMLButtonElement {
  const more = action("More actions", `More actions for ${label}`);
  more.setAttribute("aria-expanded", "false");
  let choices: HTMLElement | undefined;
  more.addEventListener("click", () => {
    if (!choices) {
      choices = el("span", { className: "json-more", attrs: { role: "group", "aria-label": `Actions for ${label}` } });
      const copy = action("Copy value", `Copy value of ${label}`);
      copy.addEventListener("click", () => copyValue(ins, value));
      const paste = action("Replace with clipboard", `Replace ${label} with clipboard`);
      paste.addEventListener("click", () => replaceWithClipboard(ins, value));
      choices.append(copy, paste);
      if (entry) {
        const duplicate = action("Duplicate entry", `Duplicate entry ${label}`);
        duplicate.addEventListener("click", () => {
          const { select: chosen, ...change } = duplicateEntry(ins.parsed, entry);
          ins.finish({ kind: "replace", ...change, select: chosen });
        });
        choices.append(duplicate);
      }
      more.after(choices);
    } else {
      choices.hidden = !choices.hidden;
    }
    more.setAttribute("aria-expanded", String(!choices.hidden));
  });
  return more;
}

function copyValue(ins: Inspector, value: JsonNode): void {
  writeClipboard(sourceOf(ins.parsed, value), { to: systemClipboard }).then(
    () => {
      ins.say("JSON value copied.");
      showMessage("JSON value copied.");
    },
    (error: unknown) => ins.say(String(error)),
  );
}

function replaceWithClipboard(ins: Inspector, value: JsonNode): void {
  readClipboard(systemClipboard).then(
    (text) => {
      const checked = checkedText(text, "any");
      if ("error" in checked) ins.say(checked.error);
      else replaceNode(ins, value, checked.text);
    },
    (error: unknown) => ins.say(String(error)),
  );
}

/** Adds the container's entries to the group, 100 at a time. */
function fill(ins: Inspector, group: HTMLUListElement, container: JsonNode, level: number): void {
  const list = entryRows(ins.parsed, container);
  let upcoming = list.next();
  const page = () => {
    group.querySelector(":scope > .json-more-entries")?.remove();
    for (let shown = 0; shown < pageSize && !upcoming.done; shown++, upcoming = list.next()) {
      const { label, value, entry } = upcoming.value;
      group.append(treeRow(ins, label, value, level, entry));
    }
    if (upcoming.done) return;
    const more = el("button", { text: "Show more", attrs: { type: "button" } });
    more.addEventListener("click", page);
    group.append(el("li", { className: "json-more-entries", attrs: { role: "none" } }, more));
  };
  page();
}

// Search

/** The buttons of the first hits, each with its line number counted from the previous one. */
function hitButtons(ins: Inspector, hits: ReturnType<typeof searchJson>): HTMLButtonElement[] {
  const text = ins.parsed.text;
  let line = 1;
  let counted = 0;
  return hits.slice(0, hitLimit).map((hit) => {
    for (let at = text.indexOf("\n", counted); at >= 0 && at < hit.from; at = text.indexOf("\n", at + 1)) {
      line++;
      counted = at + 1;
    }
    const b = el("button", { text: `Line ${line} · ${hit.kind} ${hit.preview}`, attrs: { type: "button", role: "listitem" } });
    b.addEventListener("click", () => ins.finish({ kind: "select", from: hit.from, to: hit.to }));
    return b;
  });
}

/** Find shows the matches in place of the tree; an empty query and Clear bring the tree back where it was. */
function wireSearch(ins: Inspector, parts: { search: HTMLFormElement; query: HTMLInputElement; clear: HTMLButtonElement; tree: HTMLElement; results: HTMLElement }): void {
  const { search, query, clear, tree, results } = parts;
  let savedScroll = 0;
  const showTree = () => {
    results.hidden = true;
    results.replaceChildren();
    tree.hidden = false;
    tree.scrollTop = savedScroll;
  };
  search.addEventListener("submit", (event) => {
    event.preventDefault();
    const text = query.value.trim();
    if (text === "") {
      if (!tree.hidden) return;
      showTree();
      ins.say("");
      return;
    }
    if (!tree.hidden) savedScroll = tree.scrollTop;
    const hits = searchJson(ins.parsed, text);
    ins.say(matchStatus(hits.length));
    results.replaceChildren(...hitButtons(ins, hits));
    tree.hidden = true;
    results.hidden = false;
  });
  clear.addEventListener("click", () => {
    query.value = "";
    ins.say("");
    showTree();
    query.focus();
  });
}

/** A valid text: the search form, the status line and the tree with the root expanded; answers the field to focus. */
function treeView(parsed: ParsedJson, root: JsonNode, id: string, body: HTMLElement, finish: Inspector["finish"]): HTMLInputElement {
  const status = el("p", { className: "json-status", attrs: { role: "status" } });
  const ins: Inspector = { parsed, finish, say: (text) => (status.textContent = text) };
  const query = el("input", { id: `${id}-query`, attrs: { type: "search", "aria-label": "Find a key or value", placeholder: "Find a key or value", spellcheck: "false", autocomplete: "off" } });
  const find = el("button", { text: "Find", attrs: { type: "submit" } });
  const clear = el("button", { text: "Clear", attrs: { type: "button" } });
  const search = el("form", { className: "json-search", attrs: { role: "search" } }, query, find, clear);
  const tree = el("div", { className: "json-tree" });
  const top = el("ul", { attrs: { role: "tree", "aria-label": "JSON structure" } });
  tree.append(top);
  const results = el("div", { className: "json-results", hidden: true, attrs: { role: "list", "aria-label": "Matches" } });
  body.append(search, status, tree, results);
  const rootItem = treeRow(ins, "Root", root, 1);
  top.append(rootItem);
  if (isContainer(root)) (rootItem.querySelector("button.json-label") as HTMLButtonElement | null)?.click();
  wireSearch(ins, { search, query, clear, tree, results });
  return query;
}

export function openInspector(parsed: ParsedJson): Promise<InspectorOutcome | undefined> {
  const id = `json-inspector-${++nextId}`;
  const dialog = el("dialog", { className: "shared-dialog json-inspector", attrs: { "aria-labelledby": `${id}-title` } });
  const body = el("div", { className: "dialog-body" });
  const buttons = el("div", { className: "dialog-buttons" });
  dialog.append(el("h2", { id: `${id}-title`, text: "Inspect JSON" }), body, buttons);
  const close = el("button", { text: "Close", attrs: { type: "button" } });

  return runDialog<InspectorOutcome | undefined>({ dialog }, undefined, (finish) => {
    close.addEventListener("click", () => finish(undefined));
    const root = parsed.error === null ? rootValue(parsed) : null;
    if (!root) return errorView(parsed, body, buttons, close, finish);
    const focus = treeView(parsed, root, id, body, finish);
    buttons.append(close);
    return focus;
  });
}
