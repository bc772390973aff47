// The Compute hash dialog: it does not block the page, and a late answer to
// a closed dialog is dropped.

import { systemClipboard, writeClipboard } from "../documents/clipboards";
import { computeHashes, type Algorithm, type HashSource } from "../backend/documents";
import { el, failureText } from "../frame/api";
import { algorithmNames } from "./rules";

/** Opens the dialog for a source; the command line's checksum switches pass one algorithm. */
export function openChecksumDialog(sourceLine: string, source: HashSource, algorithm?: Algorithm): HTMLDialogElement {
  const dialog = el("dialog", { className: "checksum-dialog", attrs: { "aria-label": "Compute hash" } });
  const list = el("div", { className: "checksum-list" });
  const status = el("p", { className: "checksum-status", text: "Computing…", attrs: { role: "status" } });
  const close = el("button", { text: "Close", attrs: { type: "button" } });
  dialog.append(el("h2", { text: "Compute hash" }), el("p", { className: "checksum-source", text: sourceLine }), list, status, el("div", { className: "dialog-buttons" }, close));
  let open = true;
  const finish = () => {
    open = false;
    dialog.close();
    dialog.remove();
  };
  close.addEventListener("click", finish);
  dialog.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      event.preventDefault();
      finish();
    }
  });
  document.body.append(dialog);
  dialog.show();
  close.focus();
  computeHashes(source, algorithm).then(
    (values) => {
      if (!open) return;
      for (const { algorithm: which, value } of values) {
        const name = algorithmNames[which];
        const field = el("input", { className: "checksum-value", attrs: { type: "text", readonly: "", "aria-label": name, spellcheck: "false" } });
        field.value = value;
        const copy = el("button", { text: "Copy", attrs: { type: "button", "aria-label": `Copy ${name}` } });
        copy.addEventListener("click", () => {
          writeClipboard(value, { to: systemClipboard }).then(
            () => open && (status.textContent = `Copied ${name}.`),
            (error: unknown) => open && (status.textContent = failureText(error)),
          );
        });
        list.append(el("div", { className: "checksum-row", attrs: { "data-algorithm": which } }, el("label", { text: name }), field, copy));
      }
      status.textContent = "";
    },
    (error: unknown) => {
      if (open) status.textContent = failureText(error);
    },
  );
  return dialog;
}
