// The JSON Web Token viewer: finds a token, decodes its header and claims and
// lays them out for a message box. The signature is never checked.

import { readJson, type JsonValue } from "../json/reader";
import { fail } from "../textTools/catalogue/entry";
import { printJson } from "../textTools/catalogue/dataGroup";
import { isoTime } from "./calculators";
import { binaryBytes } from "./encodings";

const tokenRuns = /[\w-]+\.[\w-]+\.[\w-]*/g;

/** The token under the caret on its line (column `caret`), else the line's first, else "". */
export function tokenOnLine(line: string, caret: number): string {
  const runs = [...line.matchAll(tokenRuns)];
  const around = runs.find((m) => m.index <= caret && caret <= m.index + m[0].length);
  return (around ?? runs[0])?.[0] ?? "";
}

const partsMessage = "That token’s header or claims aren’t valid Base64URL JSON.";
const lenient = new TextDecoder("utf-8");

function decodePart(part: string): JsonValue {
  const standard = part.replaceAll("-", "+").replaceAll("_", "/");
  try {
    const bytes = binaryBytes(atob(standard.padEnd(Math.ceil(standard.length / 4) * 4, "=")));
    return readJson(lenient.decode(bytes));
  } catch {
    return fail(partsMessage);
  }
}

/** The message box text for a token (a leading "Bearer " allowed). */
export function describeToken(token: string): string {
  const parts = token.trim().replace(/^bearer\s+/i, "").trim().split(".");
  if (parts.length !== 3) fail("Select a JSON Web Token: three Base64URL parts separated by dots.");
  const header = decodePart(parts[0]!);
  const claims = decodePart(parts[1]!);
  const lines = ["Header", printJson(header, "  "), "", "Claims", printJson(claims, "  ")];
  const times: string[] = [];
  if (claims.kind === "object") {
    for (const name of ["iat", "nbf", "exp"]) {
      const member = [...claims.members].reverse().find((m) => m.key === name);
      if (member?.value.kind !== "number") continue;
      const iso = isoTime(Number(member.value.text) * 1000);
      if (iso !== null) times.push(`${name}: ${iso}`);
    }
  }
  if (times.length > 0) lines.push("", "Times (UTC)", ...times);
  lines.push("", "The signature was not checked.");
  return lines.join("\n");
}
