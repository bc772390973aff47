// @vitest-environment node
import { describe, expect, test } from "vitest";
import { base64Decode, base64Encode } from "../text/base64";
import knownAnswer from "./knownAnswer.json";
import {
  damagedText, decryptText, encryptedPrefix, encryptText, isEncrypted, smallestPayload, unpairedSurrogateText, wrongPasswordText,
} from "./password";

const hex = (text: string) => Uint8Array.from(text.match(/../g)!.map((h) => parseInt(h, 16)));
const payloadOf = (encrypted: string) => base64Decode(encrypted.trim().slice(encryptedPrefix.length))!;
const failureOf = (work: Promise<unknown>) => work.then(() => "ok", (error: Error) => error.message);

// Every key takes 600,000 PBKDF2 rounds, so a test does seconds of real work on a busy machine.
describe("password encryption", { timeout: 30_000 }, () => {
  test("the vector made with Node's crypto module is reproduced and decrypts", async () => {
    const { password, text, salt, iv, encrypted } = knownAnswer;
    expect(await encryptText(text, password, { salt: hex(salt), iv: hex(iv) })).toBe(encrypted);
    expect(await decryptText(encrypted, password)).toBe(text);
    expect(text.startsWith("\uFEFF")).toBe(true);
  });

  test("two encryptions of one text differ and both decrypt", async () => {
    const [a, b] = await Promise.all([encryptText("same text", "pw"), encryptText("same text", "pw")]);
    expect(a).not.toBe(b);
    expect(payloadOf(a).subarray(0, 28)).not.toEqual(payloadOf(b).subarray(0, 28));
    expect(await decryptText(a, "pw")).toBe("same text");
    expect(await decryptText(b, "pw")).toBe("same text");
  });

  test("damage: a flipped character, a wrong password, truncation and bad Base64", async () => {
    const encrypted = knownAnswer.encrypted;
    const at = encryptedPrefix.length + 60;
    const flipped = encrypted.slice(0, at) + (encrypted[at] === "A" ? "B" : "A") + encrypted.slice(at + 1);
    expect(await failureOf(decryptText(flipped, knownAnswer.password))).toBe(wrongPasswordText);
    expect(await failureOf(decryptText(encrypted, "not it"))).toBe(wrongPasswordText);
    expect(await failureOf(decryptText(encrypted, ""))).toBe(wrongPasswordText);
    const short = encryptedPrefix + base64Encode(payloadOf(encrypted).subarray(0, smallestPayload - 1));
    expect(await failureOf(decryptText(short, knownAnswer.password))).toBe(damagedText);
    expect(await failureOf(decryptText(encrypted.slice(0, 40), knownAnswer.password))).toBe(damagedText);
    expect(await failureOf(decryptText(`${encryptedPrefix}not*base64`, knownAnswer.password))).toBe(damagedText);
    // Strict Base64: a payload cut to a length that is not a multiple of four is damage.
    expect(await failureOf(decryptText(encrypted.replace(/=+$/, "").slice(0, -1), knownAnswer.password))).toBe(damagedText);
  });

  test("an empty text is 44 payload bytes and comes back empty", async () => {
    const encrypted = await encryptText("", "pw");
    expect(payloadOf(encrypted).length).toBe(44);
    expect(await decryptText(encrypted, "pw")).toBe("");
  });

  test.each([
    ["a character beyond U+FFFF", "smile \u{1F600} done"],
    ["a leading byte-order mark", "\uFEFFkept"],
    ["line breaks of every kind", "a\r\nb\rc\n"],
  ])("%s survives the round trip", async (_name, text) => {
    expect(await decryptText(await encryptText(text, "pässwörd"), "pässwörd")).toBe(text);
  });

  test("surrounding whitespace and a final line break are allowed around the encrypted text", async () => {
    const encrypted = await encryptText("inner", "pw");
    expect(isEncrypted(`  ${encrypted}\n`)).toBe(true);
    expect(await decryptText(`  ${encrypted}\n`, "pw")).toBe("inner");
  });

  test("an empty password and an unpaired surrogate are refused", async () => {
    expect(await failureOf(encryptText("text", ""))).toBe("Enter a password.");
    expect(await failureOf(encryptText("half \uD83D pair", "pw"))).toBe(unpairedSurrogateText);
    expect(await failureOf(encryptText("tail \uDE00", "pw"))).toBe(unpairedSurrogateText);
  });
});
