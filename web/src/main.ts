// Page start: every feature area joins through its install function, in
// this order, and then the frame starts.

import * as changeMarks from "./changeMarks/install";
import * as commands from "./commands/install";
import * as compare from "./compare/install";
import { contributions, type Feature } from "./contributions";
import { startPage } from "./frame/api";
import * as help from "./help/install";
import * as menus from "./menus/install";
import * as pickers from "./pickers/install";
import * as saving from "./saving/install";
import * as tabs from "./tabs/install";

const features: Feature[] = [tabs, saving, pickers, commands, compare, changeMarks, help, menus];
for (const feature of features) feature.install(contributions);

const app = document.getElementById("app");
if (app) void startPage(app);
