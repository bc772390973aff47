// The settings wizard's dialog: one page at a time, then the review.

import { closeModal, el, openModal, topDialog } from "../frame/api";
import { stepLine, WizardRun, type WizardChange, type WizardPage } from "./engine";

let radioGroup = 0;

/** Opens the wizard; `done` receives the applied changes. Nothing happens while another dialog is open. */
export function openWizard(pages: readonly WizardPage[], done: (changes: WizardChange[]) => void): Promise<void> | undefined {
  if (topDialog()) return undefined;
  const run = new WizardRun(pages);
  const dialog = el("dialog", { className: "settings-review", attrs: { "aria-labelledby": "settings-review-heading" } });
  const step = el("p", { className: "settings-review-step" });
  const heading = el("h2", { id: "settings-review-heading" });
  const body = el("div", { className: "settings-review-body" });
  const buttons = el("div", { className: "dialog-buttons" });
  dialog.append(step, heading, body, buttons);
  let at = 0;
  let resolveDone: () => void = () => undefined;
  const closed = new Promise<void>((resolve) => (resolveDone = resolve));
  let finished = false;

  const finish = async (save: boolean) => {
    if (finished) return;
    finished = true;
    const applied = save ? run.changes() : [];
    // Closed first, so a question applied afterwards may open its own dialog.
    closeModal(dialog);
    try {
      await run.finish(applied);
      done(applied);
    } finally {
      resolveDone();
    }
  };

  const button = (text: string, action: () => void, disabled = false) => {
    const b = el("button", { text, attrs: { type: "button" } });
    b.disabled = disabled;
    b.addEventListener("click", action);
    buttons.append(b);
    return b;
  };

  const showPage = () => {
    body.replaceChildren();
    buttons.replaceChildren();
    const page = run.pages[at]!;
    step.textContent = stepLine(at, run.pages);
    heading.textContent = page.title;
    if (page.intro) body.append(el("p", { text: page.intro }));
    for (const question of page.questions) {
      const name = `wizard-${++radioGroup}`;
      const group = el("fieldset", { className: "settings-review-question" }, el("legend", { text: question.label }));
      if (question.detail) group.append(el("p", { className: "dialog-hint", text: question.detail }));
      const current = question.current();
      for (const choice of question.choices) {
        const radio = el("input", { attrs: { type: "radio", name, value: choice.value } });
        radio.checked = run.answers.get(question.id) === choice.value;
        radio.addEventListener("change", () => run.choose(question, choice.value));
        const label = el("label", { className: "settings-review-choice" }, radio, el("span", { text: `${choice.label}${choice.value === current ? ", current" : ""}` }));
        group.append(label);
        if (choice.detail) group.append(el("p", { className: "dialog-hint", text: choice.detail }));
      }
      body.append(group);
    }
    if (page.note) body.append(el("p", { className: "settings-review-note", text: page.note }));
    button("Cancel", () => void finish(false));
    button("Back", () => { at--; showPage(); }, at === 0);
    const last = at === run.pages.length - 1;
    const next = button(last ? "Review changes" : "Next", () => {
      if (last) showReview();
      else {
        at++;
        showPage();
      }
    });
    next.focus();
  };

  const showReview = () => {
    body.replaceChildren();
    buttons.replaceChildren();
    step.textContent = "Done";
    const list = run.changes();
    if (list.length > 0) {
      heading.textContent = "Save these changes?";
      const items = el("ul", { className: "settings-review-changes" });
      for (const change of list) items.append(el("li", {}, el("strong", { text: `${change.question.label}: ` }), change.choice.label));
      body.append(items);
    } else {
      heading.textContent = "Nothing to change";
      body.append(el("p", { text: "Your settings stay as they are." }));
    }
    body.append(el("p", {
      className: "settings-review-note",
      text: "You can change each of these later in the Settings menu or Help › Keyboard shortcuts, and Settings › Settings wizard brings this back.",
    }));
    if (list.length > 0) button("Cancel", () => void finish(false));
    button("Back", () => { at = run.pages.length - 1; showPage(); });
    button(list.length > 0 ? "Save" : "Close", () => void finish(true)).focus();
  };

  if (run.pages.length === 0) return undefined;
  openModal(dialog, () => void finish(false));
  showPage();
  return closed;
}
