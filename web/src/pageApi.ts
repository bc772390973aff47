// What the running page offers to scripts that drive it (the end-to-end
// tests import it as /assets/frame.js): the frame's interface, the settings,
// the command registry, the tab and saving operations under `tabs`, the
// workspace commands under `workspace` and the theme runtime under `themes`.

import { contributions } from "./contributions";
import * as savingOperations from "./saving/operations";
import * as tabOperations from "./tabs/operations";
import * as themeMenu from "./themes/menu";
import * as themeRefresh from "./themes/refresh";
import * as themeRuntime from "./themes/runtime";
import * as workspaceCommands from "./workspace/commands";

export * from "./frame/api";
export { settings } from "./settings/store";
export { pageCommands } from "./commands/pageCommands";
/** Loads the areas that join on first use, so every command is the area's own. */
export const loadDeferred = () => contributions.loadDeferred();
/** Whether areas still wait for their first use. */
export const areasWaiting = () => contributions.pending;
// Bare CodeMirror parts, for side-by-side measurements against a plain view.
export { Compartment, EditorState } from "@codemirror/state";
export { EditorView, lineNumbers } from "@codemirror/view";
export { language as languageFacet } from "@codemirror/language";
export { schedule as recoverySchedule } from "./recovery/state";
// The contributions, whose areas name the extensions they added, for per-area cost measurements.
export { contributions } from "./contributions";
export { baseExtensions as editorBaseExtensions } from "./editor/setup";
// The text toolbox and its apply functions, for per-entry measurements.
export { catalogue as textToolbox } from "./textTools/catalogue/index";
export { insertAtCarets, lineBlockTransform, textTransform } from "./textTools/apply";
export { naturalCompare, naturalSort } from "./textTools/naturalSort";
// Password encryption with a given salt and vector, for the known-answer check.
export * as passwordCrypto from "./crypto/password";
// The script worker and a small module worker, for engine start measurements.
export { startScriptRun, waitingWorker } from "./scripts/client";
export { createScanClient } from "./symbols/client";
// Column mode's rectangle, for measurements of typing into a block.
export { selectRectangle } from "./column/rectangle";
// File › Open remote file…, whose promise ends with the whole action.
export { openRemoteFile } from "./remote/files";
// The editor's own search commands, which no key of the window runs.
export { findNext as stockFindNext, findPrevious as stockFindPrevious } from "@codemirror/search";

export const tabs = { ...tabOperations, ...savingOperations };

// The hex view's state of a tab (its boxes, byte undo and redo, match).
export { hexState } from "./hex/state";

export const workspace = { ...workspaceCommands };

export const themes = { ...themeRuntime, ...themeMenu, ...themeRefresh };
