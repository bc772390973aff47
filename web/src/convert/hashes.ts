// Digests of selected text: the UTF-8 bytes with every line feed written as
// the tab's own line ending, in lower-case hexadecimal.

import { utf8Bytes } from "../text/utf8";

export type Digest = "SHA-1" | "SHA-256" | "SHA-512";

export function hashInput(text: string, eol: string): Uint8Array<ArrayBuffer> {
  return utf8Bytes(eol === "\n" ? text : text.replaceAll("\n", eol)) as Uint8Array<ArrayBuffer>;
}

export async function digestHex(algorithm: Digest, bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest(algorithm, bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}
