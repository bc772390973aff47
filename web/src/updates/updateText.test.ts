import { describe, expect, it } from "vitest";
import type { UpdateProgress } from "../backend/updates";
import { dateText, indicatorText, indicatorTooltip, progressPercent, progressText, readUpdateMode, versionText } from "./updateText";

const record = (stage: UpdateProgress["stage"], received = 0, total: number | null = null, error: string | null = null): UpdateProgress => ({
  stage,
  version: "2.1.0+7",
  received,
  total,
  error,
});

describe("update texts", () => {
  it("reads the mode with the older key as a fallback", () => {
    const cases: Array<[Record<string, string>, string]> = [
      [{ "update-mode": "auto" }, "auto"],
      [{ "update-mode": "off" }, "off"],
      [{ "update-mode": "weekly", "update-check": "false" }, "off"],
      [{ "update-check": "false" }, "off"],
      [{ "update-check": "true" }, "notify"],
      [{}, "notify"],
    ];
    for (const [stored, mode] of cases) expect(readUpdateMode((name) => stored[name])).toBe(mode);
  });

  it("shows progress by stage", () => {
    const size = 3.5 * 1048576;
    const cases: Array<[UpdateProgress, string, string, number | undefined]> = [
      [record("downloading", size / 2, size), "Downloading… 50% (1.8 of 3.5 MB)", "Update 50%", 50],
      [record("downloading", size, null), "Downloading… 3.5 MB", "Update 3.5 MB", undefined],
      [record("downloading", 5, 0), "Downloading… 0.0 MB", "Update 0.0 MB", undefined],
      [record("downloading", 12, 10), "Downloading… 100% (0.0 of 0.0 MB)", "Update 100%", 100],
      [record("verifying", 10, 10), "Verifying signature…", "Verifying update…", 100],
      [record("ready"), "Brightquill 2.01.00 (build 7) is ready. It installs when you close Brightquill.", "Update ready", 100],
      [record("installing"), "Installing… Brightquill is restarting, and your tabs will be back.", "Installing update…", 100],
      [record("failed", 0, null, "No network."), "The update failed: No network.", "Update failed", undefined],
      [record("failed"), "The update failed: something went wrong.", "Update failed", undefined],
    ];
    for (const [progress, text, short, percent] of cases) {
      expect(progressText(progress)).toBe(text);
      expect(indicatorText(progress)).toBe(short);
      expect(progressPercent(progress)).toBe(percent);
    }
    expect(indicatorTooltip(record("failed", 0, null, "X."))).toBe("The update failed: X. Click to see What's New and retry.");
    expect(indicatorTooltip(record("ready"))).toMatch(/ Click to see What's New and restart now\.$/);
  });

  it("writes versions and dates", () => {
    expect(versionText("2026.12.16+1")).toBe("2026.12.16 (build 1)");
    expect(versionText("1.4.0")).toBe("1.04.00");
    expect(dateText("2026-12-16")).toBe("December 16, 2026");
    expect(dateText("2026-02-30")).toBe("2026-02-30");
    expect(dateText("soon")).toBe("soon");
  });
});
