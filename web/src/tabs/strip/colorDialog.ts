// The File tab colors dialog: the on/off box, one row per rule (patterns,
// colour, up, down, remove), Add rule, and Apply that checks every rule.

import { closeModal, el, openModal } from "../../frame/api";
import { readGeneralSettings } from "../../settings/general";
import { settings } from "../../settings/store";
import { maxColorRules, newRuleColor, normalizePatterns, patternsRefusal, readTabColors, type ColorRule } from "./colors";
import { stripSettingsChanged } from "./view";

export function openTabColorsDialog(): Promise<void> {
  const stored = readTabColors(readGeneralSettings(settings()).tabColors);
  const rules: ColorRule[] = stored.rules.map((r) => ({ ...r }));
  const dialog = el("dialog", { className: "tab-colors-dialog", attrs: { "aria-labelledby": "tab-colors-title" } });
  const enabled = el("input", { attrs: { type: "checkbox", id: "tab-colors-enabled" } });
  enabled.checked = stored.enabled;
  const rows = el("div", { className: "tab-color-rules" });
  const add = el("button", { text: "Add rule", attrs: { type: "button" } });
  const status = el("p", { className: "dialog-status", attrs: { role: "status" } });
  const cancel = el("button", { text: "Cancel", attrs: { type: "button" } });
  const apply = el("button", { text: "Apply", attrs: { type: "button" } });
  dialog.append(
    el("h2", { id: "tab-colors-title", text: "File tab colors" }),
    el("label", { className: "check-row" }, enabled, document.createTextNode(" Color tabs by file name")),
    el("p", { text: "Separate patterns with semicolons. The first matching rule applies." }),
    rows,
    add,
    status,
    el("div", { className: "dialog-buttons" }, cancel, apply),
  );

  const inputs: HTMLInputElement[] = [];
  const draw = (focus?: number) => {
    inputs.length = 0;
    rows.replaceChildren(
      ...rules.map((rule, i) => {
        const n = i + 1;
        const patterns = el("input", {
          className: "tab-color-patterns",
          attrs: { type: "text", placeholder: "*.html; *.css; Makefile", "aria-label": `File patterns for rule ${n}`, spellcheck: "false" },
        });
        patterns.value = rule.patterns;
        patterns.addEventListener("input", () => (rule.patterns = patterns.value));
        inputs.push(patterns);
        const color = el("input", { attrs: { type: "color", "aria-label": `Color for rule ${n}` } });
        color.value = rule.color;
        color.addEventListener("input", () => (rule.color = color.value.toLowerCase()));
        const up = el("button", { text: "↑", attrs: { type: "button", "aria-label": `Move rule ${n} up`, title: `Move rule ${n} up` } });
        const down = el("button", { text: "↓", attrs: { type: "button", "aria-label": `Move rule ${n} down`, title: `Move rule ${n} down` } });
        const remove = el("button", { text: "×", attrs: { type: "button", "aria-label": `Remove rule ${n}`, title: `Remove rule ${n}` } });
        up.disabled = i === 0;
        down.disabled = i === rules.length - 1;
        up.addEventListener("click", () => {
          rules.splice(i - 1, 0, ...rules.splice(i, 1));
          draw();
        });
        down.addEventListener("click", () => {
          rules.splice(i + 1, 0, ...rules.splice(i, 1));
          draw();
        });
        remove.addEventListener("click", () => {
          rules.splice(i, 1);
          draw();
        });
        return el("div", { className: "tab-color-rule" }, patterns, color, up, down, remove);
      }),
    );
    add.disabled = rules.length >= maxColorRules;
    if (focus !== undefined) inputs[focus]?.focus();
  };

  return new Promise((resolve) => {
    const finish = () => {
      closeModal(dialog);
      resolve();
    };
    add.addEventListener("click", () => {
      if (rules.length >= maxColorRules) return;
      if (rules.length === 0) enabled.checked = true;
      rules.push({ patterns: "", color: newRuleColor });
      draw(rules.length - 1);
    });
    cancel.addEventListener("click", finish);
    apply.addEventListener("click", () => {
      for (const [i, rule] of rules.entries()) {
        const normalized = normalizePatterns(rule.patterns);
        if (normalized === undefined) {
          status.textContent = patternsRefusal;
          inputs[i]?.focus();
          return;
        }
        rule.patterns = normalized;
      }
      settings().setJson("tab-colors", { enabled: enabled.checked, rules });
      finish();
      stripSettingsChanged();
    });
    draw();
    openModal(dialog, finish);
    enabled.focus();
  });
}
