// Page start: every feature area joins through its install function, in
// this order, and then the frame starts. The areas given as a module import
// are not part of the first window: each is a module of its own, imported and
// installed in its place of this order the first time a menu, a key, the
// palette or a macro needs it.

import * as activeFile from "./activeFile/install";
import * as bookmarks from "./bookmarks/install";
import * as changeMarks from "./changeMarks/install";
import * as clipboard from "./clipboard/install";
import * as column from "./column/install";
import * as compare from "./compare/install";
import { contributions, type DeferredFeature, type Feature } from "./contributions";
import * as findInFiles from "./findInFiles/install";
import { startPage } from "./frame/api";
import * as help from "./help/install";
import * as languages from "./languages/install";
import * as hex from "./hex/install";
import * as large from "./large/install";
import * as lineFilter from "./lineFilter/install";
import * as macros from "./macros/install";
import * as menus from "./menus/install";
import { rowPlaceholder } from "./menus/deferredRows";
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
import * as json from "./json/install";
import * as search from "./search/install";
import * as symbols from "./symbols/install";
import * as tabs from "./tabs/install";
import * as templates from "./templates/install";
import * as themes from "./themes/install";
import * as typography from "./typography/install";
import * as updates from "./updates/install";
import * as view from "./view/install";
import * as workspace from "./workspace/install";

// Start-up marks, read by the benchmarks' start-up trace.
performance.mark("brightquill-modules");

// Each area under its name, which names what it adds in the contributions.
const features: Record<string, Feature | DeferredFeature> = {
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
  structure: () => import("./structure/install"),
  activeFile,
  wizard: () => import("./wizard/install"),
  commands: () => import("./commands/install"),
  compare,
  changeMarks,
  remote,
  help,
  output,
  tools: () => import("./tools/install"),
  scripts: () => import("./scripts/install"),
  updates,
  about: () => import("./about/install"),
  textTools: () => import("./textTools/install"),
  convert: () => import("./convert/install"),
  sort: () => import("./sort/install"),
  delimited: () => import("./delimited/install"),
  paragraph,
  clipboard,
  templates,
  json,
  print,
  insert: () => import("./insert/install"),
  column,
  macros,
  xml: () => import("./xml/install"),
  formatcode: () => import("./formatcode/install"),
  menus,
  themes,
  // The hex and large-text views take their menu rows over by precedence, wherever they stand here.
  hex,
  large,
};
for (const [area, feature] of Object.entries(features)) {
  if (typeof feature === "function") contributions.defer(feature, rowPlaceholder(area), area);
  else contributions.install(feature, area);
}
performance.mark("brightquill-installed");

const app = document.getElementById("app");
if (app) void startPage(app);
