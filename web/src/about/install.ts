// Help › About Brightquill.

import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import "./about.css";
import { showAbout } from "./aboutDialog";

export function install(c: Contributions): void {
  c.add(menuRows, { menu: "Help", rows: { "About Brightquill": () => ({ label: "About Brightquill", action: () => showAbout() }) } });
}
