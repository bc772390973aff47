// The transaction shape of every text tool: one undo step of its own.

import { isolateHistory } from "@codemirror/commands";
import { Transaction, type TransactionSpec } from "@codemirror/state";

export const textToolEvent = "input.texttool";

/** One undo step of its own: never merged with typing before or after it. */
export function toolTransaction(spec: TransactionSpec): TransactionSpec {
  return {
    ...spec,
    annotations: [isolateHistory.of("full"), Transaction.userEvent.of(textToolEvent)],
    scrollIntoView: true,
  };
}
