// The area clients are written from the bridge schema; a hand edit or a
// schema change without a rerun of the generator fails here (and the native build).

import { createRequire } from "node:module";
import { expect, test } from "vitest";

const require = createRequire(import.meta.url);
const generator = require("../../../native/tools/gen_bridge.cjs") as { staleWebFiles(): string[] };

test("the area clients are what the bridge schema gives", () => {
  expect(generator.staleWebFiles()).toEqual([]);
});
