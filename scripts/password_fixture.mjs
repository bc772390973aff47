// Writes the known-answer vector for password encryption with Node's own
// crypto (independent of the page's WebCrypto code). Run once; the output is
// committed: node scripts/password_fixture.mjs > web/src/crypto/knownAnswer.json
import { createCipheriv, pbkdf2Sync } from "node:crypto";

const password = "correct horse ☕ battery";
const text = "\uFEFFKnown answer: café, naïve, 😀\nsecond line\n";
const salt = Buffer.from(Array.from({ length: 16 }, (_, i) => i * 17));
const iv = Buffer.from(Array.from({ length: 12 }, (_, i) => 0xa0 + i));

const key = pbkdf2Sync(Buffer.from(password, "utf8"), salt, 600000, 32, "sha256");
const cipher = createCipheriv("aes-256-gcm", key, iv);
const sealed = Buffer.concat([cipher.update(Buffer.from(text, "utf8")), cipher.final(), cipher.getAuthTag()]);
const encrypted = "BRIGHTQUILL-AES256GCM:" + Buffer.concat([salt, iv, sealed]).toString("base64");

process.stdout.write(
  // The byte-order mark is written as an escape so the file shows it.
  JSON.stringify({ password, text, salt: salt.toString("hex"), iv: iv.toString("hex"), encrypted }, null, 2).replace("\uFEFF", "\\ufeff") + "\n",
);
