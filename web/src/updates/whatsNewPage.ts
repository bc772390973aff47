// The What's New page ("whats-new.html"): checks for updates (check mode) or
// shows the release notes of the stored check, with the buttons that download
// and install the newest release.

import "../styles/style.css";
import "./whatsNew.css";
import { checkForUpdate, downloadUpdate, fitWhatsNew, postponeUpdate, updateProgress, whatsNew, type UpdateInfo, type UpdateProgress } from "../backend/updates";
import { el } from "../frame/dom";
import { productLogo } from "../frame/logo";
import { settings } from "../settings/store";
import { application, currentWindow, listen } from "../shell/bridge";
import {
  barHidden,
  dateText,
  progressPercent,
  progressText,
  readUpdateMode,
  themeName,
  updateModeKey,
  updateModes,
  versionText,
  type ThemeName,
} from "./updateText";

const page = document.getElementById("whats-new")!;
let escapeAction: (() => void) | null = () => void currentWindow.close();
let notesShown = false;

const closeWindow = () => void currentWindow.close();

function button(label: string, primary = false): HTMLButtonElement {
  return el("button", { className: primary ? "wn-button primary" : "wn-button", text: label, attrs: { type: "button" } });
}

function fit(): void {
  page.classList.toggle("plain", !notesShown);
  page.style.minHeight = "0";
  const height = page.scrollHeight;
  page.style.minHeight = "";
  fitWhatsNew(height, notesShown).catch(() => undefined);
}

function updateSetting(): HTMLElement {
  const notice = el("p", { className: "wn-notice", attrs: { role: "status" }, hidden: true });
  const current = readUpdateMode((name) => settings().text(name));
  const radios = updateModes.map(({ mode, label, notice: text }) => {
    const input = el("input", { attrs: { type: "radio", name: "update-mode", value: mode } });
    input.checked = mode === current;
    input.addEventListener("change", () => {
      settings().setText(updateModeKey, mode);
      notice.textContent = text;
      notice.hidden = false;
      fit();
    });
    return el("label", { className: "wn-radio" }, input, label);
  });
  return el("fieldset", { className: "wn-setting" }, el("legend", { text: "Updates" }), ...radios, notice);
}

interface View {
  title: string;
  subtitle: string;
  body?: HTMLElement;
  buttons: HTMLButtonElement[];
  status?: HTMLElement;
}

function show(view: View): void {
  const header = el(
    "header",
    { className: "wn-header" },
    productLogo("wn-logo", 56),
    el("div", { className: "wn-titles" }, el("h1", { text: view.title }), el("p", { className: "wn-subtitle", text: view.subtitle })),
  );
  const body = el("div", { className: "wn-body" });
  if (view.body) body.append(view.body);
  body.append(updateSetting());
  const footer = el(
    "footer",
    { className: "wn-footer" },
    el("div", { className: "wn-progress" }, ...(view.status ? [view.status] : [])),
    el("div", { className: "wn-buttons" }, ...view.buttons),
  );
  page.replaceChildren(header, body, footer);
  fit();
}

function plain(title: string, subtitle: string, buttons: HTMLButtonElement[], status?: HTMLElement): void {
  notesShown = false;
  show({ title, subtitle, buttons, status });
}

function upToDate(subtitle = ""): void {
  const ok = button("OK", true);
  ok.addEventListener("click", closeWindow);
  escapeAction = closeWindow;
  plain("Brightquill is up to date", subtitle, [ok]);
  ok.focus();
}

async function check(theme: ThemeName): Promise<void> {
  const version = await application.version().catch(() => null);
  const subtitle = version === null ? "" : `You have version ${versionText(version)}.`;
  const close = button("Close");
  close.addEventListener("click", closeWindow);
  const bar = el("progress", { attrs: { max: "100", "aria-label": "Checking for updates" } });
  escapeAction = closeWindow;
  plain("Checking for updates…", subtitle, [close], bar);
  try {
    const info = await checkForUpdate(theme);
    if (info.latest !== null) {
      notes(info);
      return;
    }
    upToDate(`You have version ${versionText(info.current)}, the newest release.`);
  } catch (error) {
    const status = el("p", { className: "wn-status failed", text: typeof error === "string" ? error : String(error), attrs: { role: "status" } });
    const closeAgain = button("Close");
    closeAgain.addEventListener("click", closeWindow);
    const retry = button("Retry", true);
    retry.addEventListener("click", () => void check(theme));
    plain("Brightquill couldn't check for updates", subtitle, [closeAgain, retry], status);
    retry.focus();
  }
}

function notes(info: UpdateInfo): void {
  notesShown = true;
  const latest = info.latest!;
  const section = el("section", { className: "wn-notes", attrs: { tabindex: "0", "aria-label": "Release notes" } });
  for (const note of info.notes) {
    section.append(
      el(
        "article",
        { className: "wn-release" },
        el(
          "h2",
          {},
          el("span", { className: "wn-version", text: versionText(note.version) }),
          el("time", { className: "wn-date", text: dateText(note.date), attrs: { datetime: note.date } }),
        ),
        el("ul", {}, ...note.items.map((item) => el("li", { text: item }))),
      ),
    );
  }
  const status = el("span", { className: "wn-status", attrs: { role: "status" } });
  const bar = el("progress", { attrs: { max: "100", "aria-label": "Update progress" }, hidden: true });
  const later = button("Later");
  const now = button("Update now", true);
  let failed = false;
  const display = (progress: UpdateProgress) => {
    failed = progress.stage === "failed";
    page.classList.toggle("failed", failed);
    status.textContent = progressText(progress);
    bar.hidden = barHidden(progress);
    const percent = progressPercent(progress);
    if (percent === undefined) bar.removeAttribute("value");
    else bar.value = percent;
    const busy = progress.stage === "downloading" || progress.stage === "verifying" || progress.stage === "installing";
    now.disabled = busy;
    later.disabled = progress.stage === "installing";
    now.textContent = failed ? "Retry" : progress.stage === "ready" ? "Restart now" : "Update now";
  };
  now.addEventListener("click", () => {
    now.disabled = true;
    failed = false;
    page.classList.remove("failed");
    downloadUpdate()
      .catch((error: unknown) => {
        if (!failed) {
          status.textContent = `The update failed: ${typeof error === "string" ? error : String(error)}`;
          bar.hidden = true;
          now.textContent = "Retry";
        }
        now.disabled = false;
        later.disabled = false;
      });
  });
  const postpone = () => {
    postponeUpdate()
      .catch(() => undefined)
      .finally(closeWindow);
  };
  later.addEventListener("click", postpone);
  escapeAction = () => {
    if (!later.disabled) postpone();
  };
  show({
    title: `Brightquill ${versionText(latest)} is available`,
    subtitle: `You have version ${versionText(info.current)}. Here’s what’s new:`,
    body: section,
    buttons: [later, now],
    status: el("div", { className: "wn-progress-area" }, status, bar),
  });
  now.focus();
  listen<UpdateProgress>("brightquill-update-progress", (progress) => {
    if (progress.version === latest) display(progress);
  });
  updateProgress()
    .then((progress) => {
      if (progress && progress.version === latest) display(progress);
    })
    .catch(() => undefined);
}

async function start(): Promise<void> {
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && escapeAction) {
      event.preventDefault();
      escapeAction();
    }
  });
  const query = new URLSearchParams(window.location.search);
  if (query.has("check")) {
    const theme = themeName(query.get("theme"));
    document.documentElement.dataset.theme = theme;
    await check(theme);
    return;
  }
  const stored = await whatsNew().catch(() => null);
  document.documentElement.dataset.theme = themeName(stored?.theme);
  if (stored && stored.update.latest !== null) notes(stored.update);
  else upToDate();
}

void start();
