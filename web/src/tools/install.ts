// External tools join the page: the Advanced menu's command, program and
// tool rows (with a "Run · <name>" row per configured tool) and their keys.

import { contributions, type Contributions } from "../contributions";
import { confirmDialog, showMessage } from "../frame/api";
import type { MenuEntry } from "../commands/menuItem";
import { provideRows } from "../menus/model";
import { listPicker } from "../tabs/points";
import { toolDialog } from "./dialogs";
import { loadTools, storeTools, withTool, type ExternalTool } from "./model";
import { hasLastCommand, runCommandLine, runProgram, runTool, stopRunningTool, toolRunning } from "./runs";

async function pick(title: string, items: { label: string; detail?: string }[]): Promise<number | undefined> {
  const picker = contributions.last(listPicker);
  if (!picker) throw "The list picker is not available in this build.";
  return picker(title, items);
}

async function editTool(tool: ExternalTool | undefined): Promise<void> {
  const saved = await toolDialog({
    ...(tool ? { tool } : { newId: crypto.randomUUID() }),
    check: (record) => storeTools(withTool(loadTools(), record)),
  });
  if (saved) showMessage(`Saved external tool ${saved.name}.`);
}

async function configureTools(): Promise<void> {
  const tools = loadTools();
  if (tools.length === 0) return editTool(undefined);
  const chosen = await pick("Configure external tools", [{ label: "Add external tool…" }, ...tools.map((t) => ({ label: t.name, detail: t.executable }))]);
  if (chosen === undefined) return;
  await editTool(chosen === 0 ? undefined : tools[chosen - 1]);
}

async function removeTool(): Promise<void> {
  const tools = loadTools();
  const chosen = await pick("Remove external tool", tools.map((t) => ({ label: t.name, detail: t.executable })));
  const tool = chosen === undefined ? undefined : tools[chosen];
  if (!tool || !(await confirmDialog(`Remove external tool ${tool.name}?`))) return;
  storeTools(loadTools().filter((t) => t.id !== tool.id));
  showMessage(`Removed external tool ${tool.name}.`);
}

function toolRows(): MenuEntry[] {
  return loadTools().map((tool) => ({ label: `Run · ${tool.name}`, id: `external-tool:${tool.id}`, action: () => runTool(tool) }));
}

export function install(c: Contributions): void {
  const idle = () => !toolRunning();
  provideRows(
    "Advanced",
    {
      "Run command…": () => ({ label: "Run command…", enabled: idle, action: () => runCommandLine(false) }),
      "Run last command": () => ({ label: "Run last command", enabled: () => idle() && hasLastCommand(), action: () => runCommandLine(true) }),
      "Run Windows program…": () => ({ label: "Run Windows program…", action: runProgram }),
      "Configure external tools…": () => ({ label: "Configure external tools…", action: configureTools }),
      "Remove external tool…": () => ({ label: "Remove external tool…", enabled: () => loadTools().length > 0, action: removeTool }),
      "Stop running tool": () => ({ label: "Stop running tool", enabled: toolRunning, action: stopRunningTool }),
      "*external tools": toolRows,
    },
    c,
  );
}
