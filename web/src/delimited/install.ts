// The delimited-data tools join the page through Advanced › Delimited data.

import type { Contributions } from "../contributions";
import { menuRows, type RowProvider } from "../menus/model";
import { editorActive, editorEditable } from "../tabs/enabling";
import { convertFieldSeparator, delimitedToFixed, fixedToDelimited, previewDelimited } from "./commands";

const row = (label: string, action: () => Promise<void>, enabled: () => boolean): RowProvider => () => ({ label, action, enabled });

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Advanced",
    rows: {
      "Preview delimited data…": row("Preview delimited data…", previewDelimited, editorActive),
      "Convert field separator…": row("Convert field separator…", convertFieldSeparator, editorEditable),
      "Delimited to fixed-width…": row("Delimited to fixed-width…", delimitedToFixed, editorActive),
      "Fixed-width to delimited…": row("Fixed-width to delimited…", fixedToDelimited, editorActive),
    },
  });
}
