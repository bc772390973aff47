// The compare area joins the page: File › Compare rows, Advanced › Next and
// Previous difference, and the comparison of a changed file with the disk.

import "./compare.css";
import type { Contributions } from "../contributions";
import { menuRows } from "../menus/model";
import { tabQueries } from "../tabs/operations";
import { diskComparison } from "../tabs/points";
import { compareBytesWithAnotherFile } from "./bytes";
import { comparisonOpen, stepDifference } from "./dialog";
import { openFolderCompare } from "./folders";
import { compareWithAnotherFile, compareWithClipboard, compareWithDisk, compareWithLastCommit } from "./sources";

const textActive = () => tabQueries.hasEditableText(tabQueries.active());

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "File",
    rows: {
      "Compare with another file…": () => ({ label: "Compare with another file…", enabled: textActive, action: compareWithAnotherFile }),
      "Compare with last commit": () => ({ label: "Compare with last commit", enabled: textActive, action: compareWithLastCommit }),
      "Compare with clipboard": () => ({ label: "Compare with clipboard", enabled: textActive, action: compareWithClipboard }),
      "Compare bytes with another file…": () => ({
        label: "Compare bytes with another file…",
        enabled: () => tabQueries.active() !== null,
        action: compareBytesWithAnotherFile,
      }),
      "Compare folders…": () => ({ label: "Compare folders…", action: () => openFolderCompare() }),
    },
  });
  // Advanced › Next and Previous difference step the comparison that shows (its dialog also takes their keys).
  c.add(menuRows, {
    menu: "Advanced",
    rows: {
      "Next difference": () => ({ label: "Next difference", enabled: comparisonOpen, action: () => void stepDifference(true) }),
      "Previous difference": () => ({ label: "Previous difference", enabled: comparisonOpen, action: () => void stepDifference(false) }),
    },
  });
  c.add(diskComparison, compareWithDisk);
}
