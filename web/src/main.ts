// Page start: every feature area joins through its install function, in
// this order, and then the frame starts.

import * as about from "./about/install";
import * as activeFile from "./activeFile/install";
import * as bookmarks from "./bookmarks/install";
import * as changeMarks from "./changeMarks/install";
import * as clipboard from "./clipboard/install";
import * as column from "./column/install";
import * as commands from "./commands/install";
import * as compare from "./compare/install";
import * as convert from "./convert/install";
import { contributions, type Feature } from "./contributions";
import * as delimited from "./delimited/install";
import * as findInFiles from "./findInFiles/install";
import * as formatCode from "./formatcode/install";
import { startPage } from "./frame/api";
import * as help from "./help/install";
import * as insert from "./insert/install";
import * as languages from "./languages/install";
import * as hex from "./hex/install";
import * as large from "./large/install";
import * as lineFilter from "./lineFilter/install";
import * as macros from "./macros/install";
import * as menus from "./menus/install";
import * as navigation from "./navigation/install";
import * as output from "./output/install";
import * as paragraph from "./paragraph/install";
import * as pickers from "./pickers/install";
import * as preview from "./preview/install";
import * as print from "./print/install";
import * as quickFind from "./quickFind/install";
import * as recent from "./recent/install";
import * as recovery from "./recovery/install";
import * as replaceInFiles from "./replaceInFiles/install";
import * as remote from "./remote/install";
import * as saving from "./saving/install";
import * as scripts from "./scripts/install";
import * as json from "./json/install";
import * as search from "./search/install";
import * as sort from "./sort/install";
import * as structure from "./structure/install";
import * as symbols from "./symbols/install";
import * as tabs from "./tabs/install";
import * as templates from "./templates/install";
import * as themes from "./themes/install";
import * as tools from "./tools/install";
import * as textTools from "./textTools/install";
import * as typography from "./typography/install";
import * as updates from "./updates/install";
import * as view from "./view/install";
import * as wizard from "./wizard/install";
import * as workspace from "./workspace/install";
import * as xml from "./xml/install";

const features: Record<string, Feature> = {
  recovery,
  tabs,
  saving,
  recent,
  workspace,
  pickers,
  search,
  findInFiles,
  replaceInFiles,
  quickFind,
  bookmarks,
  lineFilter,
  view,
  navigation,
  typography,
  languages,
  preview,
  symbols,
  structure,
  activeFile,
  wizard,
  commands,
  compare,
  changeMarks,
  remote,
  help,
  output,
  tools,
  scripts,
  updates,
  about,
  textTools,
  convert,
  sort,
  delimited,
  paragraph,
  clipboard,
  templates,
  json,
  print,
  insert,
  column,
  macros,
  xml,
  formatCode,
  menus,
  themes,
  // The hex and large-text views come after the features whose menu rows they take over.
  hex,
  large,
};
for (const [area, feature] of Object.entries(features)) contributions.install(area, feature);

const app = document.getElementById("app");
if (app) void startPage(app);
