// The tail read's rules: the end of the document it checks is the end of the
// file, and appended text joins the document as a whole read would see it.

import { Text } from "@codemirror/state";
import fc from "fast-check";
import { expect, test } from "vitest";
import { anyText } from "../testing/arbitraryText";
import { detectLineBreaks } from "../text/lineBreaks";
import { appendedLineBreak, knownEnd } from "./follow";

const withLineFeeds = (text: string) => text.replace(/\r\n?/g, "\n");

test("the appended text joins the document as a whole read of the grown file would", () => {
  fc.assert(
    fc.property(anyText(), anyText(), fc.integer({ min: 1, max: 8 }), (file, appended, length) => {
      const info = detectLineBreaks(file);
      fc.pre(!info.mixed);
      const doc = Text.of(withLineFeeds(file).split("\n"));
      const known = knownEnd(doc, info.eol, length);
      expect(file.endsWith(known)).toBe(true);
      expect(/^[\udc00-\udfff]/.test(known) && known.length < file.length).toBe(false);

      const eol = appendedLineBreak(doc, info.eol, appended);
      const whole = detectLineBreaks(file + appended);
      if (eol === undefined) {
        // Only a whole read can tell: kinds mixed, or the file's last CR and the first LF make one break.
        expect(whole.mixed || (file.endsWith("\r") && appended.startsWith("\n"))).toBe(true);
        return;
      }
      expect(whole).toEqual({ eol, mixed: false });
      expect(doc.toString() + withLineFeeds(appended)).toBe(withLineFeeds(file + appended));
    }),
    { numRuns: 5000 },
  );
}, 120_000);
