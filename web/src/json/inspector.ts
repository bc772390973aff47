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

export function openInspector(parsed: ParsedJson): Promise<InspectorOutcome | undefined> {
  const id = `json-inspector-${++nextId}`;
  const dialog = el("dialog", { className: "shared-dialog json-inspector", attrs: { "aria-labelledby": `${id}-title` } });
  const body = el("div", { className: "dialog-body" });
  const buttons = el("div", { className: "dialog-buttons" });
  dialog.append(el("h2", { id: `${id}-title`, text: "Inspect JSON" }), body, buttons);
  const close = el("button", { text: "Close", attrs: { type: "button" } });

  return runDialog<InspectorOutcome | undefined>({ dialog }, undefined, (finish) => {
    close.addEventListener("click", () => finish(undefined));
    const range = (node: { from: number; to: number }) => ({ from: node.from + parsed.offset, to: node.to + parsed.offset });
    const root = parsed.error === null ? rootValue(parsed) : null;
    if (!root) {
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

    const status = el("p", { className: "json-status", attrs: { role: "status" } });
    const say = (text: string) => (status.textContent = text);
    const query = el("input", { id: `${id}-query`, attrs: { type: "search", "aria-label": "Find a key or value", placeholder: "Find a key or value", spellcheck: "false", autocomplete: "off" } });
    const find = el("button", { text: "Find", attrs: { type: "submit" } });
    const clear = el("button", { text: "Clear", attrs: { type: "button" } });
    const search = el("form", { className: "json-search", attrs: { role: "search" } }, query, find, clear);
    const tree = el("div", { className: "json-tree" });
    const top = el("ul", { attrs: { role: "tree", "aria-label": "JSON structure" } });
    tree.append(top);
    const results = el("div", { className: "json-results", hidden: true, attrs: { role: "list", "aria-label": "Matches" } });
    body.append(search, status, tree, results);
    buttons.append(close);

    const select = (node: { from: number; to: number }) => finish({ kind: "select", ...range(node) });
    const replace = (node: { from: number; to: number }, insert: string) => {
      const r = range(node);
      finish({ kind: "replace", ...r, insert, select: { from: r.from, to: r.from + insert.length } });
    };

    /** The inline form of Edit value and Rename key. */
    const editForm = (row: HTMLElement, node: JsonNode, wanted: ValueCheck, fieldLabel: string) => {
      row.querySelector(".json-edit")?.remove();
      const field = el("input", { attrs: { type: "text", "aria-label": fieldLabel, spellcheck: "false", autocomplete: "off" } });
      field.value = sourceOf(parsed, node);
      const cancel = el("button", { text: "Cancel edit", attrs: { type: "button" } });
      const apply = el("button", { text: "Apply", attrs: { type: "submit" } });
      const form = el("form", { className: "json-edit" }, field, cancel, apply);
      cancel.addEventListener("click", () => form.remove());
      form.addEventListener("submit", (event) => {
        event.preventDefault();
        const checked = checkedText(field.value, wanted);
        if ("error" in checked) say(checked.error);
        else replace(node, checked.text);
      });
      row.append(form);
      field.focus();
      field.select();
    };

    /** One tree row for a value with its label; `entry` for members and elements. */
    const row = (label: string, value: JsonNode, level: number, entry?: Entry): HTMLLIElement => {
      const item = el("li", { attrs: { role: "treeitem", "aria-level": String(level), "aria-label": label } });
      const line = el("div", { className: "json-row" });
      item.append(line);
      const container = isContainer(value);
      const main = el("button", {
        className: "json-label",
        text: container ? `${label} ${value.name === "Object" ? "{}" : "[]"}` : `${label} = ${cut(sourceOf(parsed, value))}`,
        attrs: { type: "button" },
      });
      line.append(main);
      if (container) {
        let group: HTMLUListElement | undefined;
        main.setAttribute("aria-expanded", "false");
        item.setAttribute("aria-expanded", "false");
        main.addEventListener("click", () => {
          const open = main.getAttribute("aria-expanded") !== "true";
          if (open && !group) {
            group = el("ul", { attrs: { role: "group" } });
            fill(group, value, level + 1);
            item.append(group);
          }
          if (group) group.hidden = !open;
          main.setAttribute("aria-expanded", String(open));
          item.setAttribute("aria-expanded", String(open));
        });
        const selectButton = action("Select in editor", `Select ${label} in editor`);
        selectButton.addEventListener("click", () => select(value));
        line.append(selectButton);
      } else {
        main.addEventListener("click", () => select(value));
        const edit = action("Edit value", `Edit value for ${label}`);
        edit.addEventListener("click", () => editForm(line, value, "value", `Value of ${label}`));
        line.append(edit);
      }
      const member = entry?.node.name === "Property" ? entry.node : undefined;
      const keyNode = member ? propertyName(member) : null;
      if (keyNode) {
        const rename = action("Rename key", `Rename key ${label}`);
        rename.addEventListener("click", () => editForm(line, keyNode, "key", `Key ${label}`));
        line.append(rename);
      }
      const more = action("More actions", `More actions for ${label}`);
      more.setAttribute("aria-expanded", "false");
      let choices: HTMLElement | undefined;
      more.addEventListener("click", () => {
        if (!choices) {
          choices = el("span", { className: "json-more", attrs: { role: "group", "aria-label": `Actions for ${label}` } });
          const copy = action("Copy value", `Copy value of ${label}`);
          copy.addEventListener("click", () => {
            writeClipboard(sourceOf(parsed, value), { to: systemClipboard }).then(
              () => {
                say("JSON value copied.");
                showMessage("JSON value copied.");
              },
              (error: unknown) => say(String(error)),
            );
          });
          const paste = action("Replace with clipboard", `Replace ${label} with clipboard`);
          paste.addEventListener("click", () => {
            readClipboard(systemClipboard).then(
              (text) => {
                const checked = checkedText(text, "any");
                if ("error" in checked) say(checked.error);
                else replace(value, checked.text);
              },
              (error: unknown) => say(String(error)),
            );
          });
          choices.append(copy, paste);
          if (entry) {
            const duplicate = action("Duplicate entry", `Duplicate entry ${label}`);
            duplicate.addEventListener("click", () => {
              const { select: chosen, ...change } = duplicateEntry(parsed, entry);
              finish({ kind: "replace", ...change, select: chosen });
            });
            choices.append(duplicate);
          }
          more.after(choices);
        } else {
          choices.hidden = !choices.hidden;
        }
        more.setAttribute("aria-expanded", String(!choices.hidden));
      });
      line.append(more);
      if (entry) {
        const remove = action("Delete", `Delete ${label}`);
        remove.addEventListener("click", () => finish({ kind: "replace", ...deleteEntry(parsed, entry) }));
        line.append(remove);
      }
      return item;
    };

    /** Adds the container's entries to the group, 100 at a time. */
    const fill = (group: HTMLUListElement, container: JsonNode, level: number) => {
      const list = entryRows(parsed, container);
      let upcoming = list.next();
      const page = () => {
        group.querySelector(":scope > .json-more-entries")?.remove();
        for (let shown = 0; shown < pageSize && !upcoming.done; shown++, upcoming = list.next()) {
          const { label, value, entry } = upcoming.value;
          group.append(row(label, value, level, entry));
        }
        if (upcoming.done) return;
        const more = el("button", { text: "Show more", attrs: { type: "button" } });
        more.addEventListener("click", page);
        group.append(el("li", { className: "json-more-entries", attrs: { role: "none" } }, more));
      };
      page();
    };

    const rootItem = row("Root", root, 1);
    top.append(rootItem);
    if (isContainer(root)) (rootItem.querySelector("button.json-label") as HTMLButtonElement | null)?.click();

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
        say("");
        return;
      }
      if (!tree.hidden) savedScroll = tree.scrollTop;
      const hits = searchJson(parsed, text);
      say(matchStatus(hits.length));
      let line = 1;
      let counted = 0;
      results.replaceChildren(
        ...hits.slice(0, hitLimit).map((hit) => {
          for (let at = parsed.text.indexOf("\n", counted); at >= 0 && at < hit.from; at = parsed.text.indexOf("\n", at + 1)) {
            line++;
            counted = at + 1;
          }
          const b = el("button", { text: `Line ${line} · ${hit.kind} ${hit.preview}`, attrs: { type: "button", role: "listitem" } });
          b.addEventListener("click", () => finish({ kind: "select", from: hit.from, to: hit.to }));
          return b;
        }),
      );
      tree.hidden = true;
      results.hidden = false;
    });
    clear.addEventListener("click", () => {
      query.value = "";
      say("");
      showTree();
      query.focus();
    });
    return query;
  });
}
