// Runs a catalogue entry's function on a plain text, as the runner would on a whole document.

import { catalogue } from "./index";

export function runLabel(label: string, input: string, answer = ""): string {
  const entry = catalogue.find((e) => e.label === label);
  if (!entry) throw new Error(`no entry ${label}`);
  switch (entry.kind) {
    case "lines":
      return entry.run(input.split("\n"), answer).join("\n");
    case "insert":
      return entry.run(answer);
    default:
      return entry.run(input, answer);
  }
}

/** The failure text of a run, or "ok". */
export function failureOf(label: string, input: string, answer = ""): string {
  try {
    runLabel(label, input, answer);
    return "ok";
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}
