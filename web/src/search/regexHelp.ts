// The Regex help button of the find boxes outside the editor's panel, which
// search with the backend's expressions.

import { el, runCommand, showMessageDialog } from "../frame/api";
import { regexHelpText, regexHelpTitle, type HelpPlace } from "./dialects";

/** A "Regex help" button for `place`; its owner hides and disables it while regular expressions are off. */
export function regexHelpButton(place: HelpPlace, className = ""): HTMLButtonElement {
  const button = el("button", { text: "Regex help", className, attrs: { type: "button", name: "regex-help" } });
  button.addEventListener("click", () => void runCommand(() => showMessageDialog(regexHelpText("native", place), regexHelpTitle)));
  return button;
}

/** Shows the button only while regular expressions are on. */
export function showRegexHelp(button: HTMLButtonElement, on: boolean): void {
  button.hidden = !on;
  button.disabled = !on;
}
