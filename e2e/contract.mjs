// The bridge contract as native/tools/gen_bridge.cjs builds it from the schema,
// and the check of an answer against it (the same rules as bridge/contract.cpp).
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { contractTree } = require("../native/tools/gen_bridge.cjs");

export const contract = contractTree();

function shown(value) {
  const text = value === undefined ? "undefined" : JSON.stringify(value);
  return text.length > 60 ? `${text.slice(0, 57)}...` : text;
}

const isRecord = (value) => typeof value === "object" && value !== null && !Array.isArray(value);
const primitiveFits = {
  unknown: () => true,
  string: (v) => typeof v === "string",
  number: (v) => typeof v === "number",
  boolean: (v) => typeof v === "boolean",
  null: (v) => v === null,
  bytes: (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v),
};

/** The first way `value` differs from the type tree `type`, at `where`; undefined when it fits. */
function typeMismatch(type, value, where) {
  if (type.ref) return typeMismatch(contract.types[type.ref], value, where);
  if (type.p) return primitiveFits[type.p](value) ? undefined : `${where}: ${shown(value)} is not a ${type.p}`;
  if (type.lit) return type.lit.includes(value) ? undefined : `${where}: ${shown(value)} is none of ${JSON.stringify(type.lit)}`;
  if (type.array) {
    if (!Array.isArray(value)) return `${where}: ${shown(value)} is not an array`;
    for (const [i, item] of value.entries()) {
      const found = typeMismatch(type.array, item, `${where}[${i}]`);
      if (found) return found;
    }
    return undefined;
  }
  if (type.map) {
    if (!isRecord(value)) return `${where}: ${shown(value)} is not an object`;
    for (const [key, item] of Object.entries(value)) {
      const found = typeMismatch(type.map, item, `${where}.${key}`);
      if (found) return found;
    }
    return undefined;
  }
  if (type.record) {
    if (!isRecord(value)) return `${where}: ${shown(value)} is not a record`;
    for (const [key, optional, fieldType] of type.record) {
      if (!Object.hasOwn(value, key)) {
        if (optional) continue;
        return `${where}: missing field \`${key}\``;
      }
      const found = typeMismatch(fieldType, value[key], `${where}.${key}`);
      if (found) return found;
    }
    const undeclared = Object.keys(value).find((key) => !type.record.some(([name]) => name === key));
    return undeclared === undefined ? undefined : `${where}: undeclared field \`${undeclared}\``;
  }
  // A union: the first member that fits; else why the first member that is not null does not.
  let first;
  for (const member of type.union) {
    const found = typeMismatch(member, value, where);
    if (!found) return undefined;
    if (first === undefined && member.p !== "null") first = found;
  }
  return first ?? `${where}: ${shown(value)} is not null`;
}

/** Why `result` is not what the call `name` answers; undefined when it fits. */
export function resultMismatch(name, result) {
  const call = contract.calls[name];
  if (!call) return `${name} is not in the contract`;
  return typeMismatch(call.result, result, "result");
}
