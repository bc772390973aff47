// Help › About Brightquill: a movable modal dialog with the version, the
// platform and components, the two web sites and the build information.

import { writeClipboard } from "../documents/clipboards";
import { buildTarget, openAboutLink } from "../backend/shell";
import { el, failureText, showMessage } from "../frame/api";
import { productLogo } from "../frame/logo";
import { closeModal, openModal } from "../frame/modal";
import { application } from "../shell/bridge";
import { versionText } from "../updates/updateText";

const productDomain = "www.brightquill.com";
const makerName = "Tavrin";
const edge = 8;

let open: HTMLDialogElement | null = null;
let opening = false;

/** The build information lines, in the dialog's order. */
export function buildInfo(version: string, platform: string, runtime: string): string[] {
  return ["Brightquill", `Version ${versionText(version)}`, `Platform: ${platform}`, `Desktop runtime: ${runtime}`, "Editor engine: CodeMirror 6"];
}

/** Keeps a position within the window, `edge` pixels from each side. */
export function clamp(position: number, size: number, room: number): number {
  return Math.max(edge, Math.min(position, room - size - edge));
}

export async function showAbout(themeCredits: readonly string[] = []): Promise<void> {
  if (open || opening) return;
  opening = true;
  let values: [string, string, string];
  try {
    values = await Promise.all([application.version(), application.shellVersion(), buildTarget()]);
  } catch (error) {
    showMessage(failureText(error));
    return;
  } finally {
    opening = false;
  }
  if (open) return;
  const [version, runtime, platform] = values;
  const lines = buildInfo(version, platform, runtime);

  const dialog = el("dialog", { className: "about-dialog", attrs: { "aria-labelledby": "about-heading" } });
  const closeButton = el("button", { className: "about-close", text: "×", attrs: { type: "button", "aria-label": "Close About Brightquill" } });
  const caption = el("div", { className: "about-caption" }, el("h2", { id: "about-heading", text: "About Brightquill" }), closeButton);
  const hero = el(
    "div",
    { className: "about-hero" },
    productLogo("about-logo", 84),
    el("div", { className: "about-name", text: "Brightquill" }),
    el("div", { className: "about-version", text: lines[1]! }),
  );
  const details = el("dl", { className: "about-details" });
  for (const [term, value] of [["Platform", platform], ["Desktop runtime", runtime], ["Editor engine", "CodeMirror 6"]] as const) {
    details.append(el("dt", { text: term }), el("dd", { text: value }));
  }
  const link = (label: string, site: "brightquill" | "tavrin") => {
    const button = el("button", { className: "about-link", text: label, attrs: { type: "button" } });
    button.addEventListener("click", () => {
      openAboutLink(site).catch((error: unknown) => showMessage(failureText(error)));
    });
    return button;
  };
  const links = el("div", { className: "about-links" }, link(productDomain, "brightquill"), link(`By ${makerName}`, "tavrin"));
  const credits = el(
    "details",
    { className: "about-credits" },
    el("summary", { text: "Theme credits" }),
    el("ul", {}, ...[...new Set(themeCredits)].map((line) => el("li", { text: line }))),
  );
  const copy = el("button", { text: "Copy build info", attrs: { type: "button" } });
  const close = el("button", { className: "primary", text: "Close", attrs: { type: "button" } });
  dialog.append(caption, hero, details, links, credits, el("div", { className: "dialog-buttons" }, copy, close));

  copy.addEventListener("click", () => {
    writeClipboard(lines.join("\n"))
      .then(() => (copy.textContent = "Copied"))
      .catch((error: unknown) => showMessage(failureText(error)));
  });

  // Moving by the caption bar.
  let moved = false;
  let drag: { pointer: number; dx: number; dy: number } | null = null;
  const place = (left: number, top: number) => {
    const box = dialog.getBoundingClientRect();
    dialog.style.margin = "0";
    dialog.style.left = `${clamp(left, box.width, window.innerWidth)}px`;
    dialog.style.top = `${clamp(top, box.height, window.innerHeight)}px`;
  };
  caption.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || (event.target as Element).closest("button")) return;
    const box = dialog.getBoundingClientRect();
    drag = { pointer: event.pointerId, dx: event.clientX - box.left, dy: event.clientY - box.top };
    caption.setPointerCapture(event.pointerId);
  });
  const onMove = (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    moved = true;
    place(event.clientX - drag.dx, event.clientY - drag.dy);
  };
  const onEnd = (event: PointerEvent) => {
    if (drag && event.pointerId === drag.pointer) drag = null;
  };
  const onResize = () => {
    if (!moved) return;
    const box = dialog.getBoundingClientRect();
    place(box.left, box.top);
  };
  window.addEventListener("pointermove", onMove);
  window.addEventListener("pointerup", onEnd);
  window.addEventListener("pointercancel", onEnd);
  window.addEventListener("resize", onResize);

  const finish = () => {
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("pointerup", onEnd);
    window.removeEventListener("pointercancel", onEnd);
    window.removeEventListener("resize", onResize);
    closeModal(dialog);
    open = null;
  };
  closeButton.addEventListener("click", finish);
  close.addEventListener("click", finish);
  open = dialog;
  openModal(dialog, finish);
  close.focus();
}
