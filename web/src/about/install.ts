// Help › About Brightquill.

import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import "./about.css";
import { creditLines } from "../themes/builtins";
import { showAbout } from "./aboutDialog";

export function install(c: Contributions): void {
  c.add(menuRows, { menu: "Help", rows: { "About Brightquill": () => ({ label: "About Brightquill", action: () => showAbout(creditLines()) }) } });
}
