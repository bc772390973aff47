// The words and numbers of the update display: modes, progress texts and
// percentages, version and date texts. No DOM here.

import type { UpdateProgress } from "../backend/updates";

export type UpdateMode = "auto" | "notify" | "off";

export const updateModes: ReadonlyArray<{ mode: UpdateMode; label: string; notice: string }> = [
  {
    mode: "auto",
    label: "Install updates automatically",
    notice:
      "When Brightquill finds an update (when it starts and every hour), it downloads it and installs it the next time you close Brightquill.",
  },
  {
    mode: "notify",
    label: "Show What’s New when there’s an update",
    notice: "When Brightquill finds an update (when it starts and every hour), it shows What’s New with an Update now button.",
  },
  {
    mode: "off",
    label: "Don’t check for updates",
    notice: "Brightquill won’t look for updates by itself. Help › Check for updates still works.",
  },
];

export const updateModeKey = "update-mode";
const legacyCheckKey = "update-check";

/** The stored mode; else "off" when the older on/off key says "false"; else "notify". */
export function readUpdateMode(text: (name: string) => string | undefined): UpdateMode {
  const stored = text(updateModeKey);
  if (stored === "auto" || stored === "notify" || stored === "off") return stored;
  if (text(legacyCheckKey) === "false") return "off";
  return "notify";
}

export const themeNames = ["dark", "light", "soft", "contrast"] as const;
export type ThemeName = (typeof themeNames)[number];

export function themeName(value: unknown): ThemeName {
  return themeNames.includes(value as ThemeName) ? (value as ThemeName) : "dark";
}

/** "2026.12.16+1" is shown as "2026.12.16 (build 1)"; parts after the first get two digits. */
export function versionText(version: string): string {
  const plus = version.indexOf("+");
  const core = plus < 0 ? version : version.slice(0, plus);
  const build = plus < 0 ? "" : version.slice(plus + 1);
  const parts = core.split(".").map((part, i) => (i > 0 && part.length < 2 ? `0${part}` : part));
  return parts.join(".") + (build ? ` (build ${build})` : "");
}

const months = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

/** A year-month-day date as "December 16, 2026"; anything else as written. */
export function dateText(date: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!match) return date;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const noon = new Date(year, month - 1, day, 12);
  if (noon.getFullYear() !== year || noon.getMonth() !== month - 1 || noon.getDate() !== day) return date;
  return `${months[month - 1]} ${day}, ${year}`;
}

const megabytes = (bytes: number) => (bytes / 1048576).toFixed(1);

/** The percentage shown for a record, or undefined for an indeterminate bar or none. */
export function progressPercent(progress: UpdateProgress): number | undefined {
  if (progress.stage === "failed") return undefined;
  if (progress.stage !== "downloading") return 100;
  if (!progress.total) return undefined;
  return Math.min(100, Math.floor((progress.received * 100) / progress.total));
}

export function progressText(progress: UpdateProgress): string {
  switch (progress.stage) {
    case "downloading": {
      const percent = progressPercent(progress);
      if (percent === undefined || !progress.total) return `Downloading… ${megabytes(progress.received)} MB`;
      return `Downloading… ${percent}% (${megabytes(progress.received)} of ${megabytes(progress.total)} MB)`;
    }
    case "verifying":
      return "Verifying signature…";
    case "ready":
      return `Brightquill ${versionText(progress.version)} is ready. It installs when you close Brightquill.`;
    case "installing":
      return "Installing… Brightquill is restarting, and your tabs will be back.";
    case "failed":
      return `The update failed: ${progress.error ?? "something went wrong."}`;
  }
}

/** The status bar indicator's short text. */
export function indicatorText(progress: UpdateProgress): string {
  switch (progress.stage) {
    case "downloading": {
      const percent = progressPercent(progress);
      return percent === undefined ? `Update ${megabytes(progress.received)} MB` : `Update ${percent}%`;
    }
    case "verifying":
      return "Verifying update…";
    case "installing":
      return "Installing update…";
    case "ready":
      return "Update ready";
    case "failed":
      return "Update failed";
  }
}

export function indicatorTooltip(progress: UpdateProgress): string {
  const text = progressText(progress);
  if (progress.stage === "failed") return `${text} Click to see What's New and retry.`;
  if (progress.stage === "ready") return `${text} Click to see What's New and restart now.`;
  return text;
}

/** The bar is hidden for these stages. */
export const barHidden = (progress: UpdateProgress) => progress.stage === "failed" || progress.stage === "ready";
