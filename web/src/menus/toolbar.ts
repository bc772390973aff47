// The icon toolbar: groups of buttons that run commands by identifier.

import type { CommandRegistry, Runner } from "../commands/registry";
import { itemEnabled } from "../commands/menuItem";
import { contributions } from "../contributions";
import { el } from "../frame/api";
import { iconPaths } from "./icons";
import { toolbarPressed } from "./points";

export interface ToolbarButton {
  id: string;
  label: string;
  icon: string;
  /** A button with this test shows a pressed state. */
  pressed?: () => boolean;
}

/** The sidebar's pressed state follows the frame's class; features contribute the others. */
const sidebarShown = () => !document.getElementById("app")?.classList.contains("hide-sidebar");

function pressedTest(id: string): (() => boolean) | undefined {
  return contributions.value(toolbarPressed).get(id) ?? (id === "Toggle sidebar" ? sidebarShown : undefined);
}

const pressable = new Set(["Toggle sidebar", "Line numbers", "Word wrap", "Toggle hex mode", "Toggle column mode"]);

export const toolbarGroups: ToolbarButton[][] = [
  [{ id: "Toggle sidebar", label: "Show or hide sidebar", icon: "sidebar" }],
  [
    { id: "Back in navigation history", label: "Back", icon: "back" },
    { id: "Forward in navigation history", label: "Forward", icon: "forward" },
  ],
  [
    { id: "New", label: "New", icon: "new" },
    { id: "Open…", label: "Open", icon: "open" },
    { id: "Close", label: "Close tab", icon: "close" },
    { id: "Save", label: "Save", icon: "save" },
  ],
  [{ id: "Editor font size…", label: "Editor font size", icon: "font" }],
  [{ id: "Highlight as…", label: "Highlight as", icon: "syntax" }],
  [
    { id: "Line numbers", label: "Line numbers", icon: "numbers" },
    { id: "Word wrap", label: "Word wrap", icon: "wrap" },
  ],
  [{ id: "Toggle hex mode", label: "Hex view", icon: "hex" }],
  [{ id: "Toggle column mode", label: "Column mode", icon: "column" }],
  [{ id: "Compare with another file…", label: "Compare files", icon: "compare" }],
  [
    { id: "Cut", label: "Cut", icon: "cut" },
    { id: "Copy", label: "Copy", icon: "copy" },
    { id: "Paste", label: "Paste", icon: "paste" },
  ],
  [
    { id: "Find", label: "Find", icon: "find" },
    { id: "Find previous", label: "Find previous", icon: "previous" },
    { id: "Find next", label: "Find next", icon: "next" },
    { id: "Replace", label: "Replace", icon: "replace" },
    { id: "Go to line…", label: "Go to line", icon: "line" },
  ],
  [
    { id: "Align paragraph left", label: "Align paragraph left", icon: "left" },
    { id: "Center paragraph", label: "Center paragraph", icon: "center" },
    { id: "Align paragraph right", label: "Align paragraph right", icon: "right" },
    { id: "Justify paragraph", label: "Justify paragraph", icon: "fill" },
  ],
  [
    { id: "Open folder as workspace…", label: "Open workspace", icon: "project" },
    { id: "Find in Files", label: "Find in Files", icon: "files" },
  ],
  [{ id: "Help menu", label: "Help", icon: "help" }],
];

const svgNamespace = "http://www.w3.org/2000/svg";

function drawIcon(name: string, color: string): SVGSVGElement {
  const svg = document.createElementNS(svgNamespace, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "32");
  svg.setAttribute("height", "32");
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("class", "toolbar-icon");
  const path = document.createElementNS(svgNamespace, "path");
  path.setAttribute("d", iconPaths[name] ?? "");
  for (const [k, v] of Object.entries({
    fill: "none", stroke: color, "stroke-width": "1.25", "stroke-linecap": "round", "stroke-linejoin": "round",
  })) path.setAttribute(k, v);
  svg.append(path);
  return svg;
}

export interface Toolbar {
  refresh(): void;
}

/** Builds the toolbar over `icon-toolbar`; the frame's find box stays in group 11. */
export function buildToolbar(host: HTMLElement, registry: () => CommandRegistry, run: Runner, afterChoice: () => void): Toolbar {
  const find = host.querySelector<HTMLInputElement>("#toolbar-find");
  const entries: Array<{ tool: ToolbarButton; button: HTMLButtonElement }> = [];
  const groups = toolbarGroups.map((group, at) => {
    const block = el("div", { className: "toolbar-group", attrs: { role: "group" } });
    if (at === 10 && find) block.append(find);
    for (const tool of group) {
      const button = el("button", {
        className: "toolbar-button",
        attrs: { type: "button", "aria-label": tool.label, "data-command": tool.id },
      });
      button.addEventListener("click", () => {
        const command = registry().byId(tool.id);
        if (!command || !itemEnabled(command)) return;
        afterChoice();
        void registry().invoke(command, run);
      });
      entries.push({ tool, button });
      block.append(button);
    }
    return block;
  });
  host.replaceChildren(...groups);

  let drawnColor: string | undefined;
  const refresh = () => {
    const color = getComputedStyle(host).color || "currentColor";
    if (color !== drawnColor) {
      drawnColor = color;
      for (const { tool, button } of entries) button.replaceChildren(drawIcon(tool.icon, color));
    }
    const commands = new Map(registry().commands().map((c) => [c.id, c]));
    for (const { tool, button } of entries) {
      const command = commands.get(tool.id);
      // Only what changed is written, so a refresh does not lay the page out anew.
      const disabled = !command || !itemEnabled(command);
      if (button.disabled !== disabled) button.disabled = disabled;
      const keys = command ? registry().keys(tool.id) : [];
      const title = keys.length > 0 ? `${tool.label} (${keys.join(" / ")})` : tool.label;
      if (button.title !== title) button.title = title;
      if (pressable.has(tool.id)) {
        const test = pressedTest(tool.id);
        const pressed = String(!!command && !!test?.());
        if (button.getAttribute("aria-pressed") !== pressed) button.setAttribute("aria-pressed", pressed);
      }
    }
  };
  host.addEventListener("pointerenter", refresh);
  host.addEventListener("focusin", refresh);
  refresh();
  return { refresh };
}
