// Page start: every feature area joins through its install function, in
// this order, and then the frame starts.

import * as activeFile from "./activeFile/install";
import * as bookmarks from "./bookmarks/install";
import * as changeMarks from "./changeMarks/install";
import * as commands from "./commands/install";
import * as compare from "./compare/install";
import { contributions, type Feature } from "./contributions";
import { startPage } from "./frame/api";
import * as help from "./help/install";
import * as hex from "./hex/install";
import * as large from "./large/install";
import * as lineFilter from "./lineFilter/install";
import * as macros from "./macros/install";
import * as menus from "./menus/install";
import * as navigation from "./navigation/install";
import * as pickers from "./pickers/install";
import * as quickFind from "./quickFind/install";
import * as recent from "./recent/install";
import * as recovery from "./recovery/install";
import * as saving from "./saving/install";
import * as search from "./search/install";
import * as tabs from "./tabs/install";
import * as typography from "./typography/install";
import * as view from "./view/install";
import * as wizard from "./wizard/install";
import * as workspace from "./workspace/install";

const features: Feature[] = [
  recovery,
  tabs,
  saving,
  recent,
  workspace,
  pickers,
  search,
  quickFind,
  bookmarks,
  lineFilter,
  view,
  navigation,
  typography,
  activeFile,
  wizard,
  commands,
  compare,
  changeMarks,
  help,
  macros,
  menus,
  // The hex and large-text views come after the features whose menu rows they take over.
  hex,
  large,
];
for (const feature of features) feature.install(contributions);

const app = document.getElementById("app");
if (app) void startPage(app);
