// The frame's fixed template: its regions and the ids other parts address.

import { el } from "./dom";

function hiddenSection(id: string, label?: string): HTMLElement {
  return el("section", { id, hidden: true, attrs: label ? { "aria-label": label } : {} });
}

function tabButton(id: string, text: string, label: string): HTMLButtonElement {
  return el("button", { id, text, hidden: true, attrs: { type: "button", title: label, "aria-label": label } });
}

function toolButton(id: string, text: string, label: string): HTMLButtonElement {
  return el("button", { id, className: "tool-button", text, attrs: { type: "button", title: label, "aria-label": label } });
}

export function buildFrame(app: HTMLElement): void {
  const split = el("select", { id: "split", attrs: { "aria-label": "Editor layout", title: "Editor layout" } });
  for (const [value, label] of [
    ["single", "Single view"],
    ["vertical", "Side by side"],
    ["horizontal", "Stacked"],
  ] as const) {
    split.append(el("option", { text: label, attrs: { value } }));
  }
  const accent = el("input", {
    id: "accent",
    attrs: { type: "color", "aria-label": "Accent color", title: "Accent color", value: "#6ce3d5" },
  });

  const header = el(
    "header",
    { className: "app-header" },
    el("nav", { id: "menu-bar", attrs: { "aria-label": "Application menu" } }),
    el(
      "div",
      { className: "toolbar" },
      el(
        "div",
        { id: "icon-toolbar", attrs: { role: "toolbar", "aria-label": "Editor tools" } },
        el("input", {
          id: "toolbar-find",
          attrs: { type: "search", placeholder: "Find", "aria-label": "Find", spellcheck: "false" },
        }),
      ),
      el(
        "div",
        { id: "tool-settings" },
        split,
        toolButton("coding-mode", "{ }", "Coding mode"),
        toolButton("plain-text", "¶", "Plain text mode"),
        toolButton("theme", "◐", "Theme"),
        accent,
      ),
    ),
  );

  const aside = el(
    "aside",
    {},
    el(
      "section",
      { id: "explorer", attrs: { "aria-labelledby": "explorer-title" } },
      el("h2", { id: "explorer-title", className: "section-title", text: "Explorer" }),
      el("div", { id: "root", text: "No folder open" }),
      el("div", { id: "tree", attrs: { role: "tree", "aria-label": "Workspace files" } }),
    ),
    hiddenSection("symbol-panel"),
  );

  const tabStrip = el(
    "div",
    { id: "tab-strip" },
    tabButton("tabs-previous", "‹", "Scroll tabs left"),
    el("div", { id: "tabs", attrs: { role: "tablist", "aria-label": "Open documents" } }),
    tabButton("tabs-next", "›", "Scroll tabs right"),
    tabButton("tabs-list", "▾", "List open documents"),
    tabButton("tabs-close", "×", "Close active document"),
  );

  const editingArea = el(
    "div",
    { id: "editing-area" },
    el("div", { id: "surface" }),
    hiddenSection("quick-find"),
    el("section", { id: "document-map", hidden: true }, el("canvas", { id: "document-map-canvas" })),
    hiddenSection("live-preview"),
  );

  const main = el(
    "main",
    {},
    tabStrip,
    hiddenSection("project-panel"),
    editingArea,
    hiddenSection("find-lines-panel"),
    hiddenSection("bookmark-viewer"),
    hiddenSection("command-output"),
  );

  const footer = el(
    "footer",
    {},
    el("span", { id: "recording-status", text: "● Recording", hidden: true }),
    el("button", { id: "update-status", hidden: true, attrs: { type: "button" } }),
    el("span", { id: "message", attrs: { role: "status" } }),
    el("span", { className: "spacer" }),
    el("span", { id: "cursor" }),
    el("button", { id: "json-error", hidden: true, attrs: { type: "button", title: "Go to the JSON error" } }),
    el("button", { id: "active-clipboard", text: "Clipboard", hidden: true, attrs: { type: "button" } }),
  );

  app.replaceChildren(header, el("div", { className: "workbench" }, aside, main), footer);
}
