// One row of the Text toolbox: its group, label, kind and pure function.

export interface Ask {
  label: string;
  initial: string;
  hint?: string;
}

interface Common {
  group: string;
  /** The menu label, also the command's identifier; "…" asks for a value first. */
  label: string;
  /** The entry needs a non-empty selection. */
  selection?: boolean;
  ask?: Ask;
}

export type Entry = Common &
  (
    | { kind: "text"; run: (text: string, answer: string) => string }
    | {
        kind: "report";
        run: (text: string, answer: string) => string;
        /** The status message when the report is empty. */
        empty?: string;
      }
    | { kind: "lines"; run: (lines: string[], answer: string) => string[] }
    | { kind: "insert"; run: (answer: string) => string }
  );

/** A tool's failure: its text is the status message. */
export function fail(message: string): never {
  throw new ToolError(message);
}

export class ToolError extends Error {}

