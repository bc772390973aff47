// The code formatter's JSON re-print over the own reader's values: members
// in their order, every number and string as written.

import type { JsonValue } from "../json/reader";

/** The value printed with `unit` per level, or without any whitespace when `unit` is null. */
export function printJson(value: JsonValue, unit: string | null): string {
  const out: string[] = [];
  const print = (v: JsonValue, depth: number) => {
    switch (v.kind) {
      case "string":
      case "number":
      case "literal":
        out.push(v.text);
        return;
      case "array":
      case "object": {
        const [open, close] = v.kind === "array" ? ["[", "]"] : ["{", "}"];
        const count = v.kind === "array" ? v.items.length : v.members.length;
        if (count === 0) {
          out.push(open + close);
          return;
        }
        const inner = unit === null ? "" : "\n" + unit.repeat(depth + 1);
        out.push(open);
        for (let i = 0; i < count; i++) {
          out.push(i === 0 ? inner : "," + inner);
          if (v.kind === "array") print(v.items[i]!, depth + 1);
          else {
            const member = v.members[i]!;
            out.push(member.keyText, unit === null ? ":" : ": ");
            print(member.value, depth + 1);
          }
        }
        out.push(unit === null ? close : "\n" + unit.repeat(depth) + close);
        return;
      }
    }
  };
  print(value, 0);
  return out.join("");
}
