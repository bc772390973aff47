import { startPage } from "./frame/api";
import { installTabs } from "./tabs/install";
import { setUpMenus } from "./menus/setup";

installTabs();
const app = document.getElementById("app");
if (app) void startPage(app);
setUpMenus();
