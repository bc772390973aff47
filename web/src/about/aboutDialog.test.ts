import { describe, expect, it } from "vitest";
import { buildInfo, clamp } from "./aboutDialog";

describe("about dialog", () => {
  it("gives five lines of build information, the product first", () => {
    const lines = buildInfo("2026.12.16+1", "Linux x86_64", "WebKitGTK 2.48.1");
    expect(lines).toEqual([
      "Brightquill",
      "Version 2026.12.16 (build 1)",
      "Platform: Linux x86_64",
      "Desktop runtime: WebKitGTK 2.48.1",
      "Editor engine: CodeMirror 6",
    ]);
  });

  it("keeps the dialog 8 pixels inside the window", () => {
    expect(clamp(5000, 400, 1200)).toBe(792);
    expect(clamp(-30, 400, 1200)).toBe(8);
    expect(clamp(100, 400, 1200)).toBe(100);
  });
});
