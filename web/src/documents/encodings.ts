// Text encodings as the page names them: wire names, labels and menu order.

import { collator } from "../text/collation";
import { encodings, type Encoding } from "../backend/documents";

export { encodings, type Encoding };

/** Labels in the order every list of encodings starts from. */
export const encodingLabels: ReadonlyArray<readonly [Encoding, string]> = [
  ["utf8", "UTF-8"],
  ["utf8-bom", "UTF-8 BOM"],
  ["utf16-le", "UTF-16 LE"],
  ["utf16-be", "UTF-16 BE"],
  ["utf32-le", "UTF-32 LE"],
  ["utf32-be", "UTF-32 BE"],
  ["windows1252", "ANSI 1252"],
  ["latin1", "ISO-8859-1"],
  ["utf16-le-no-bom", "UTF-16 LE without BOM"],
  ["utf16-be-no-bom", "UTF-16 BE without BOM"],
  ["ibm037", "EBCDIC (IBM 037)"],
  ["ibm437", "DOS (IBM 437)"],
  ["windows1251", "Cyrillic (Windows-1251)"],
  ["shift-jis", "Japanese (Shift-JIS)"],
  ["gbk", "Chinese Simplified (GBK)"],
  ["big5", "Chinese Traditional (Big5)"],
  ["euc-kr", "Korean (EUC-KR)"],
];

const labels = new Map<string, string>(encodingLabels);

export function isEncoding(value: unknown): value is Encoding {
  return typeof value === "string" && labels.has(value);
}

/** The label of a wire name; an unknown name is shown as it is. */
export function encodingLabel(encoding: string): string {
  return labels.get(encoding) ?? encoding;
}

/** Encodings no byte-order mark reveals, so a reopen must name them. */
export const explicitEncodings: readonly Encoding[] = [
  "utf8",
  "windows1252",
  "latin1",
  "windows1251",
  "shift-jis",
  "gbk",
  "big5",
  "euc-kr",
  "ibm037",
  "ibm437",
  "utf16-le-no-bom",
  "utf16-be-no-bom",
];

/**
 * The encoding to pass when a tab's file is opened again: its clean encoding
 * when detection could not find it, else none (detect).
 */
export function rememberedEncoding(cleanEncoding: string | null | undefined): Encoding | undefined {
  return explicitEncodings.find((e) => e === cleanEncoding);
}

/** UTF-8 and UTF-8 BOM first, then the rest by label. */
export function encodingMenuOrder(): Encoding[] {
  const byLabel = collator("labels");
  return [
    "utf8",
    "utf8-bom",
    ...encodingLabels
      .filter(([e]) => e !== "utf8" && e !== "utf8-bom")
      .sort((a, b) => byLabel.compare(a[1], b[1]))
      .map(([e]) => e),
  ];
}
