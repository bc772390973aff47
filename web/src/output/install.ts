// The Output panel joins the page: View › Panels › Show/Hide command output,
// Advanced › Next and Previous output message, and Escape out of the panel.

import { keyStepsBefore } from "../commands/routing";
import type { Contributions } from "../contributions";
import { frameBuilt } from "../frame/api";
import { provideRows } from "../menus/model";
import { buildOutputPanel, outputEscape, outputHasMessages, outputShown, stepOutput, toggleOutput } from "./panel";
import "./output.css";

export function install(c: Contributions): void {
  c.add(keyStepsBefore, outputEscape);
  c.add(frameBuilt, buildOutputPanel);
  provideRows(
    "View",
    {
      "Show command output": () => ({ label: outputShown() ? "Hide command output" : "Show command output", action: toggleOutput }),
    },
    c,
  );
  provideRows(
    "Advanced",
    {
      "Next output message": () => ({ label: "Next output message", enabled: outputHasMessages, allowDefaultWhenDisabled: true, action: () => stepOutput(1) }),
      "Previous output message": () => ({
        label: "Previous output message",
        enabled: outputHasMessages,
        allowDefaultWhenDisabled: true,
        action: () => stepOutput(-1),
      }),
    },
    c,
  );
}
