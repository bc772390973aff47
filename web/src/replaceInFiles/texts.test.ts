import { describe, expect, it } from "vitest";
import { applyLabel, previewStatus, replacements } from "./texts";

describe("preview texts", () => {
  it("count files, skipped files and approvals", () => {
    expect(previewStatus(3, 0, false)).toBe("3 files would change. 0 skipped. Review and approve each file you want to update.");
    expect(previewStatus(500, 1200, true)).toBe("500+ files would change. 1,200 skipped. Review and approve each file you want to update.");
    expect(applyLabel(0)).toBe("Replace in approved files");
    expect(applyLabel(1)).toBe("Replace in 1 approved file");
    expect(applyLabel(2)).toBe("Replace in 2 approved files");
    expect(replacements(10000)).toBe("10,000 replacement(s)");
  });
});
