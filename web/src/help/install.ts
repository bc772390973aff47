// Help › User guide and What’s new: the product site's pages in the browser.

import type { Contributions } from "../contributions";
import { openUrl } from "../backend/shell";
import { menuRows } from "../menus/model";

const productSite = "https://www.brightquill.com/";

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "Help",
    rows: {
      "User guide": () => ({ label: "User guide", action: () => openUrl(`${productSite}guide.html`) }),
      "What’s new": () => ({ label: "What’s new", action: () => openUrl(`${productSite}whats-new.html`) }),
    },
  });
}
