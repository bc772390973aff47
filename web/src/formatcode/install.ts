// The code formatter joins the page under Format › Format code.

import type { Contributions } from "../contributions";
import { menuRows, type RowProvider } from "../menus/model";
import { editorActive, editorEditable } from "../tabs/enabling";
import * as format from "./commands";

const row = (label: string, action: () => unknown, enabled: () => boolean = editorEditable): RowProvider => () => ({ label, action, enabled });

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Format",
    rows: {
      "Format JSON or XML": row("Format JSON or XML", format.formatData),
      "Format HTML, CSS, or JavaScript": row("Format HTML, CSS, or JavaScript", format.formatWithBeautify),
      "Format SQL": row("Format SQL", format.formatSqlCommand),
      "Format Markdown table": row("Format Markdown table", format.formatMarkdownTable),
      "Minify JSON or XML": row("Minify JSON or XML", format.minifyData),
      "Validate JSON or XML": row("Validate JSON or XML", format.validateData, editorActive),
    },
  });
}
