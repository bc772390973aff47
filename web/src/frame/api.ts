// The frame's interface for the features of the page: the message line, the
// shared dialogs, modal rules, popup menus, element helpers, the status bar
// and title, and the frame's contribution points. Features reach the frame
// only through this module.

export { chooseDialog, confirmDialog, fitChoiceButtons, promptDialog, runDialog, saveChangesDialog, showMessageDialog } from "./dialogs";
export type { Choice, PromptOptions, SaveChangesAnswer } from "./dialogs";
export { dialogMacros } from "./dialogMacros";
export type { DialogMacroHooks, MacroQuestion } from "./dialogMacros";
export { byId, el, formDialog, glyph, pressedKey } from "./dom";
export type { ElementOptions } from "./dom";
export { applyFrameSettings, refreshStatusBar, refreshToolbarState, refreshWindowTitle, setJsonError } from "./frameState";
export type { JsonError } from "./frameState";
export { hasMarks, menuButton } from "./menuButton";
export type { MenuButtonParts, MenuSwatch } from "./menuButton";
export { labelMark, nextEnabled } from "./menuLayout";
export { failureText, runCommand, showMessage } from "./messageLine";
export { closeModal, focusableControls, openModal, topDialog } from "./modal";
export { setAppInert, setStartPanelShown, startPage } from "./page";
export { frameBuilt, readySteps, startActions, startupSteps, statusBarItems, toolbarRefresh, workspaceOpeners } from "./points";
export type { PageContext, StartActions, StatusBarItem } from "./points";
export { closePopupMenu, showPopupMenu } from "./popupMenu";
export type { PopupEntry, PopupItem, PopupOptions, ThemeSwatch } from "./popupMenu";
export type { TabStatus } from "./statusText";
