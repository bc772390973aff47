// The XML tools join the page under Advanced › XML.

import type { Contributions } from "../contributions";
import { menuRows, type RowProvider } from "../menus/model";
import { editorActive, editorEditable } from "../tabs/enabling";
import * as xml from "./commands";

const row = (label: string, action: () => unknown, enabled: () => boolean): RowProvider => () => ({ label, action, enabled });

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Advanced",
    rows: {
      "Inspect XML…": row("Inspect XML…", xml.inspectXml, editorActive),
      "Format XML": row("Format XML", xml.formatXml, editorEditable),
      "Select XML element": row("Select XML element", xml.selectElement, editorActive),
      "Select XML element contents": row("Select XML element contents", xml.selectElementContents, editorActive),
      "Rename XML element…": row("Rename XML element…", xml.renameElement, editorEditable),
      "Evaluate XPath…": row("Evaluate XPath…", xml.evaluateXPathCommand, editorActive),
      "Copy XML XPath": row("Copy XML XPath", xml.copyXmlXPath, editorActive),
    },
  });
}
