// The frame's interface for the features of the page.

export { chooseDialog, confirmDialog, promptDialog, saveChangesDialog, showMessageDialog } from "./dialogs";
export type { Choice, PromptOptions, SaveChangesAnswer } from "./dialogs";
export { setDialogMacroHooks } from "./dialogMacros";
export type { DialogMacroHooks, MacroQuestion } from "./dialogMacros";
export { failureText, runCommand, showMessage } from "./messageLine";
export { closePopupMenu, showPopupMenu } from "./popupMenu";
export type { PopupEntry, PopupItem, PopupOptions } from "./popupMenu";
export { applyFrameSettings, refreshStatusBar, refreshToolbarState, refreshWindowTitle, setJsonError } from "./frameState";
export type { TabStatus } from "./statusText";
export { setAppInert, setDocumentOpeners, setStartPanelShown, setStartupHandling, startActions, startPage } from "./page";
export type { PageContext } from "./page";
export { settings } from "../settings/store";
export * as tabs from "../tabs/operations";
