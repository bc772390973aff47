// The messages between the page and the script worker.

/** Most new documents one run may make; past it the whole result is refused. */
export const newDocumentLimit = 100;
export const tooManyNewDocumentsText = `A script can make at most ${newDocumentLimit} new documents in one run.`;

/** A copy of one open document, as the script sees it. */
export interface ScriptSnapshot {
  id: number;
  path: string | null;
  /** With "\n" line breaks. */
  text: string;
  anchor: number;
  head: number;
  eol: string;
  encoding: string;
  readOnly: boolean;
}

export interface ScriptInput {
  active: number | null;
  documents: ScriptSnapshot[];
}

export interface ScriptRequest {
  source: string;
  input: ScriptInput;
}

/** A changed or new document; new ones have identifiers -1, -2, … */
export interface ScriptDocumentResult {
  id: number;
  text: string;
  anchor: number;
  head: number;
}

export interface ScriptSuccess {
  documents: ScriptDocumentResult[];
  active: number | null;
  output: string;
  showWindow: boolean;
  error?: undefined;
}

export interface ScriptFailure {
  error: string;
  output?: string;
  showWindow?: boolean;
}

export type ScriptReply = ScriptSuccess | ScriptFailure;
