// The JSON tools join the page: the Advanced › JSON rows and the live check
// of JSON tabs with its status bar item.

import type { Contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import { menuRows } from "../menus/model";
import { editorActive, editorEditable } from "../tabs/enabling";
import { afterRender } from "../tabs/points";
import { copyPointer, formatJson, goToPointer, inspectJson, sortKeys } from "./commands";
import "./json.css";
import { liveCheck, publishProblem } from "./liveCheck";

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Advanced",
    rows: {
      "Inspect JSON…": () => ({ label: "Inspect JSON…", enabled: editorActive, action: inspectJson }),
      "Format JSON": () => ({ label: "Format JSON", enabled: editorEditable, action: () => formatJson(false) }),
      "Minify JSON": () => ({ label: "Minify JSON", enabled: editorEditable, action: () => formatJson(true) }),
      "Sort keys": () => ({ label: "Sort keys", enabled: editorEditable, action: sortKeys }),
      "Copy JSON Pointer": () => ({ label: "Copy JSON Pointer", enabled: editorActive, action: copyPointer }),
      "Go to JSON Pointer…": () => ({ label: "Go to JSON Pointer…", enabled: editorActive, action: goToPointer }),
    },
  });
  c.add(editorExtensions, liveCheck);
  c.add(afterRender, publishProblem);
}
