// Page start: every feature area joins through its install function, in
// this order, and then the frame starts.

import * as commands from "./commands/install";
import { contributions, type Feature } from "./contributions";
import { startPage } from "./frame/api";
import * as help from "./help/install";
import * as hex from "./hex/install";
import * as menus from "./menus/install";
import * as pickers from "./pickers/install";
import * as saving from "./saving/install";
import * as tabs from "./tabs/install";

const features: Feature[] = [tabs, saving, pickers, hex, commands, help, menus];
for (const feature of features) feature.install(contributions);

const app = document.getElementById("app");
if (app) void startPage(app);
