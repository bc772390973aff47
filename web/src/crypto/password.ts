// Text encrypted with a password: "BRIGHTQUILL-AES256GCM:" and the Base64 of
// salt (16 bytes), vector (12 bytes) and the AES-256-GCM ciphertext with its
// tag. The key is PBKDF2-HMAC-SHA-256 of the password's UTF-8 bytes, derived
// anew for every operation and never kept.

import { base64Decode, base64Encode } from "../text/base64";
import { decodeUtf8, utf8Bytes } from "../text/utf8";

export const encryptedPrefix = "BRIGHTQUILL-AES256GCM:";
export const iterations = 600_000;
export const saltLength = 16;
export const ivLength = 12;
const tagLength = 16;
/** Salt, vector and tag of an empty text. */
export const smallestPayload = saltLength + ivLength + tagLength;

export const damagedText = "The encrypted text is damaged.";
export const wrongPasswordText = "Wrong password, or the encrypted text was changed.";
export const unpairedSurrogateText = "That text holds an unpaired surrogate and can’t be encrypted.";

/** Whether the text, trimmed, starts with the prefix. */
export const isEncrypted = (text: string): boolean => text.trim().startsWith(encryptedPrefix);

type Bytes = Uint8Array<ArrayBuffer>;
const bytesOf = (text: string) => utf8Bytes(text) as Bytes;

/** Fixed salt and vector, for known-answer checks; fresh random ones otherwise. */
export interface Randomness {
  salt: Bytes;
  iv: Bytes;
}

function freshRandomness(): Randomness {
  return { salt: crypto.getRandomValues(new Uint8Array(saltLength)), iv: crypto.getRandomValues(new Uint8Array(ivLength)) };
}

async function deriveKey(password: string, salt: Bytes, usage: KeyUsage): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey("raw", bytesOf(password), "PBKDF2", false, ["deriveKey"]);
  return crypto.subtle.deriveKey(
    { name: "PBKDF2", hash: "SHA-256", salt, iterations },
    material,
    { name: "AES-GCM", length: 256 },
    false,
    [usage],
  );
}

/** TextEncoder would write U+FFFD for such a unit, so the text could not come back as it was. */
export const hasUnpairedSurrogate = (text: string): boolean => /\p{Cs}/u.test(text);

export async function encryptText(text: string, password: string, randomness: Randomness = freshRandomness()): Promise<string> {
  if (password === "") throw new Error("Enter a password.");
  if (hasUnpairedSurrogate(text)) throw new Error(unpairedSurrogateText);
  const { salt, iv } = randomness;
  if (salt.length !== saltLength || iv.length !== ivLength) throw new Error("The salt or vector has the wrong length.");
  const key = await deriveKey(password, salt, "encrypt");
  const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, bytesOf(text)));
  const payload = new Uint8Array(saltLength + ivLength + sealed.length);
  payload.set(salt, 0);
  payload.set(iv, saltLength);
  payload.set(sealed, saltLength + ivLength);
  return encryptedPrefix + base64Encode(payload);
}

/** The text of an encrypted text (surrounding whitespace allowed); a leading U+FEFF survives. */
export async function decryptText(encrypted: string, password: string): Promise<string> {
  const trimmed = encrypted.trim();
  if (!trimmed.startsWith(encryptedPrefix)) throw new Error(damagedText);
  const payload = base64Decode(trimmed.slice(encryptedPrefix.length)) as Bytes | null;
  if (!payload || payload.length < smallestPayload) throw new Error(damagedText);
  const key = await deriveKey(password, payload.subarray(0, saltLength), "decrypt");
  let plain: ArrayBuffer;
  try {
    plain = await crypto.subtle.decrypt(
      { name: "AES-GCM", iv: payload.subarray(saltLength, saltLength + ivLength) },
      key,
      payload.subarray(saltLength + ivLength),
    );
  } catch {
    throw new Error(wrongPasswordText);
  }
  const text = decodeUtf8(new Uint8Array(plain));
  if (text === null) throw new Error(damagedText);
  return text;
}
