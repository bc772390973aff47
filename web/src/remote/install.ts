// Remote files join the page: File › Open remote file… and the Save of remote tabs.

import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { remoteSave } from "../saving/points";
import { openRemoteFile, saveRemoteTab } from "./files";

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "File",
    rows: {
      "Open remote file…": () => ({ label: "Open remote file…", action: openRemoteFile }),
    },
  });
  c.add(remoteSave, saveRemoteTab);
}
