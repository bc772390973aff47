// Advanced › Convert selected text in the real window: every conversion row on
// a selection (one undo step each), password encryption with the web view's
// own WebCrypto, digests copied to the system clipboard, and the token viewer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { root, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

const { keys } = page;

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const choose = (...labels) => page.chooseMenu(editor, "Advanced", "Convert selected text", ...labels);
const answerPrompt = (answer, accept) => page.answerPrompt(editor, answer, accept);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const selected = () => inPage("(frame) => { const m = frame.tabs.tabQueries.active().state.selection.main; return [m.from, m.to]; }");
const clipboard = () =>
  spawnSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", env: { ...process.env, DISPLAY: editor.display }, timeout: 5000 }).stdout;

let files = 0;

/** Opens a new file holding the text, with the range from..to selected. */
async function newText(content, from = 0, to = from) {
  await page.openFiles(editor, home, { [`convert-${++files}.txt`]: content });
  await waitFor(async () => (await text()) === content.replace(/\r\n?/g, "\n"), "the file's text");
  await inPage("(frame, from, to) => frame.tabs.goTo(from, undefined, to)", from, to);
}

/** The open shared dialog's title and text, answered with the button labelled `button`. */
async function answerDialog(button) {
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog.shared-dialog[open] .dialog-text");`), "the dialog");
  const shown = await editor.execute(
    `const d = document.querySelector("dialog.shared-dialog[open]");
     const shown = { title: d.querySelector("h2").textContent, text: d.querySelector(".dialog-text").textContent };
     [...d.querySelectorAll("button")].find((b) => b.textContent === arguments[0]).click();
     return shown;`,
    button,
  );
  await waitFor(() => editor.execute(`return !document.querySelector("dialog.shared-dialog[open]");`), "the dialog to close");
  return shown;
}

const { editor, home } = useEditor();

const conversions = [
  ["Encode selection as Base64", "héllo", "aMOpbGxv"],
  ["Decode Base64 selection", "aMOp\nbGxv", "héllo"],
  ["URL-encode selection", "a b/é", "a%20b%2F%C3%A9"],
  ["Decode URL-encoded selection", "a+b%C3%A9", "a bé"],
  ["Encode HTML entities", "<b>&'", "&lt;b&gt;&amp;&#39;"],
  ["Decode HTML entities", "&lt;&HELLIP;&#65;&#x1F600;", "<…A😀"],
  ["Encode as quoted-printable", "café ", "caf=C3=A9=20"],
  ["Decode quoted-printable", "caf=C3=\n=A9", "café"],
  ["Convert text to hex bytes", "Hé", "48 C3 A9"],
  ["Convert hex bytes to text", "0x48, 0x69", "Hi"],
  ["Escape non-ASCII as \\u", "é😀", "\\u00E9\\uD83D\\uDE00"],
  ["Unescape \\u sequences", "\\u00E9\\u{1F600}", "é😀"],
  ["ROT13", "Hello", "Uryyb"],
  ["Escape as a JSON string", 'say "hi"', '"say \\"hi\\""'],
  ["Make a URL slug", "Crème Brûlée!", "creme-brulee"],
  ["Remove accents", "Crème ß", "Creme ss"],
  ["Straight quotes", "“a” ‘b’…", `"a" 'b'...`],
  ["Curly quotes", `"a" 'b'`, "“a” ‘b’"],
  ["Escape regular expression characters", "a.b*c", "a\\.b\\*c"],
  ["Unescape regular expression characters", "a\\.b\\*c", "a.b*c"],
  ["Strip HTML tags", "<p>A<br>B &amp; C</p>", "A\nB & C"],
  ["CSV to Markdown table", "a,b\n1,2", "| a | b |\n| --- | --- |\n| 1 | 2 |"],
  ["CSV to JSON", "a\n1", '[\n  {\n    "a": "1"\n  }\n]'],
  ["JSON to CSV", '[{"n": 1.50, "big": 12345678901234567890}]', "n,big\n1.50,12345678901234567890"],
  ["Unescape a JSON string", '"a\\tb"', "a\tb"],
  ["Convert Unix time and dates", "1765000000", "2025-12-06T05:46:40Z"],
  ["Calculate selection", "-2^2 + 7 % -3", "-3"],
  ["Convert integer to binary", "10", "0b1010"],
  ["Convert integer to octal", "0x1ff", "0o777"],
  ["Convert integer to decimal", "0b1010", "10"],
  ["Convert integer to hexadecimal", "-255", "-0xff"],
];

test("every conversion row converts its selection and one Undo brings the text back", async () => {
  const separator = "\n----\n";
  const original = conversions.map(([, input]) => input).join(separator);
  await newText(original);
  let at = 0;
  for (const [label, input, output] of conversions) {
    await inPage("(frame, from, to) => frame.tabs.goTo(from, undefined, to)", at, at + input.length);
    await choose(label);
    const expected = original.slice(0, at) + output + original.slice(at + input.length);
    await waitFor(async () => (await text()) === expected, `${label} on ${JSON.stringify(input)}`);
    assert.deepEqual(await selected(), [at, at + output.length], `${label} selects its result`);
    await inPage("(frame) => frame.tabs.goTo(0)");
    await page.press(editor, [keys.ctrl, "z"]);
    await waitFor(async () => (await text()) === original, `one undo after ${label}`);
    at += input.length + separator.length;
  }
});

test("a failed conversion is the status message alone, and a selection row without a selection does nothing", async () => {
  await newText("1/0 and 0b102", 0, 3);
  await choose("Calculate selection");
  await waitFor(async () => (await message()) === "The result isn’t a finite number (division by zero?).", "the division message");
  await inPage("(frame) => frame.tabs.goTo(8, undefined, 13)");
  await choose("Convert integer to decimal");
  await waitFor(async () => (await message()) === "The selected integer contains digits outside its base.", "the digits message");
  await inPage("(frame) => frame.tabs.goTo(2)");
  await choose("ROT13");
  assert.equal(await text(), "1/0 and 0b102");
});

test("Encrypt with password… and Decrypt with password… round-trip the document in the real page", async () => {
  const secret = "Secret 😀 plans\nsecond line\n";
  await newText(secret);
  await choose("Encrypt with password…");
  const first = await answerPrompt("hunter2 ☕", "Next");
  assert.deepEqual([first.title, first.label, first.initial, first.type], ["Encrypt with password", "Password", "", "password"]);
  const again = await answerPrompt("hunter2 ☕", "Encrypt");
  assert.deepEqual([again.label, again.hint, again.type], ["Type the password again", "There is no way to recover the text without this password.", "password"]);
  const encrypted = await waitFor(async () => {
    const now = await text();
    return now.startsWith("BRIGHTQUILL-AES256GCM:") && now;
  }, "the encrypted text");
  assert.match(encrypted, /^BRIGHTQUILL-AES256GCM:[A-Za-z0-9+/]+=*$/);
  assert.deepEqual(await selected(), [0, encrypted.length]);

  await choose("Encrypt with password…");
  await waitFor(async () => (await message()) === "That text is already encrypted.", "the already-encrypted message");

  await inPage("(frame, length) => frame.tabs.goTo(0, undefined, length)", encrypted.length);
  await choose("Decrypt with password…");
  await answerPrompt("wrong", "Decrypt");
  await waitFor(async () => (await message()) === "Wrong password, or the encrypted text was changed.", "the wrong-password message");
  assert.equal(await text(), encrypted);

  await choose("Decrypt with password…");
  const asked = await answerPrompt("hunter2 ☕", "Decrypt");
  assert.deepEqual([asked.title, asked.label, asked.type], ["Decrypt with password", "Password", "password"]);
  await waitFor(async () => (await text()) === secret, "the decrypted text");
  assert.deepEqual(await selected(), [0, secret.length]);
  await page.press(editor, [keys.ctrl, "z"]);
  await waitFor(async () => (await text()) === encrypted, "one undo back to the encrypted text");

  // Without a selection the whole document is the input: its surrounding spaces and final break are replaced too.
  await newText(`  ${encrypted}\n`);
  await choose("Decrypt with password…");
  await answerPrompt("hunter2 ☕", "Decrypt");
  await waitFor(async () => (await text()) === secret, "the whole document decrypted");
});

test("mismatched passwords, an empty password and plain text change nothing", async () => {
  await newText("plain words");
  await choose("Encrypt with password…");
  await answerPrompt("one", "Next");
  await answerPrompt("two", "Encrypt");
  await waitFor(async () => (await message()) === "The passwords don’t match. Nothing was encrypted.", "the mismatch message");
  await choose("Encrypt with password…");
  await answerPrompt("", "Next");
  assert.equal(await editor.execute(`return !!document.querySelector("dialog[open]");`), false);
  await choose("Decrypt with password…");
  await waitFor(
    async () => (await message()) === "Select text encrypted by Brightquill, or open a document that holds it.",
    "the not-encrypted message",
  );
  assert.equal(await text(), "plain words");
});

test("typing while the key is derived keeps the typing and replaces nothing", async () => {
  await newText("keep me");
  await choose("Encrypt with password…");
  await answerPrompt("pw", "Next");
  await waitFor(() => editor.execute(`return !!document.querySelector("dialog[open]:not([data-answered]) input");`), "the second prompt");
  // The answer and, right after the dialog's own steps, a keystroke in the editor while the derivation runs.
  await editor.execute(
    `const d = document.querySelector("dialog[open]:not([data-answered])");
     d.querySelector("input").value = "pw";
     [...d.querySelectorAll("button")].find((b) => b.textContent === "Encrypt").click();
     setTimeout(() => {
       document.querySelector("#surface .cm-content").focus();
       document.execCommand("insertText", false, "x");
     }, 0);`,
  );
  await waitFor(async () => (await message()) === "The document changed while encrypting. Try again.", "the changed message");
  const now = await text();
  assert.ok(now.includes("x") && now.replace("x", "") === "keep me", now);
});

test("the web view's WebCrypto reproduces the vector made with Node's crypto module", async () => {
  const vector = JSON.parse(readFileSync(join(root, "web", "src", "crypto", "knownAnswer.json"), "utf8"));
  const result = await inPage(
    `async (frame, vector) => {
       const bytes = (hex) => Uint8Array.from(hex.match(/../g).map((h) => parseInt(h, 16)));
       const encrypted = await frame.passwordCrypto.encryptText(vector.text, vector.password, { salt: bytes(vector.salt), iv: bytes(vector.iv) });
       const decrypted = await frame.passwordCrypto.decryptText(vector.encrypted, vector.password);
       return { secure: window.isSecureContext, encrypted, decrypted };
     }`,
    vector,
  );
  assert.deepEqual(result, { secure: true, encrypted: vector.encrypted, decrypted: vector.text });
});

test("Compute selection SHA-256… hashes with the tab's CR LF and Yes puts the digest on the system clipboard", async () => {
  await newText("a\r\nb\r\nrest\r\n", 0, 3);
  await choose("Compute selection SHA-256…");
  const digest = createHash("sha256").update("a\r\nb").digest("hex");
  const shown = await answerDialog("Yes");
  assert.deepEqual(shown, { title: "SHA-256 of selected UTF-8 text", text: `${digest}\n\nCopy this hash to the clipboard?` });
  await waitFor(() => clipboard() === digest, "the digest on the clipboard");

  await choose("Compute SHA-512…");
  const whole = createHash("sha512").update("a\r\nb").digest("hex");
  assert.deepEqual(await answerDialog("No"), { title: "SHA-512 of the selected UTF-8 text", text: `${whole}\n\nCopy this hash to the clipboard?` });
  assert.equal(clipboard(), digest);

  await inPage("(frame) => frame.tabs.goTo(0)");
  await choose("Compute SHA-1…");
  const documentDigest = createHash("sha1").update("a\r\nb\r\nrest\r\n").digest("hex");
  assert.equal((await answerDialog("No")).text, `${documentDigest}\n\nCopy this hash to the clipboard?`);
  await choose("Compute selection SHA-256…");
  await waitFor(async () => (await message()) === "Select the text to hash.", "the selection message");
});

test("a read-only document keeps the digest and token rows and disables the changing ones", async () => {
  await newText("read only");
  await inPage("(frame) => frame.tabs.toggleReadOnly()");
  await page.chooseMenu(editor, "Advanced", "Convert selected text");
  const states = await waitFor(
    () =>
      editor.execute(
        `const rows = [...document.querySelectorAll(".menu-bar-popup .menu-item")];
         const state = (label) => rows.find((i) => i.querySelector(".menu-label")?.textContent.trim() === label)?.disabled;
         const labels = ["ROT13", "Encrypt with password…", "Decrypt with password…", "Compute SHA-1…", "Compute selection SHA-256…", "Decode JWT…"];
         return rows.length > 30 && Object.fromEntries(labels.map((l) => [l, state(l)]));`,
      ),
    "the submenu",
  );
  assert.deepEqual(states, {
    ROT13: true, "Encrypt with password…": true, "Decrypt with password…": true,
    "Compute SHA-1…": false, "Compute selection SHA-256…": false, "Decode JWT…": false,
  });
  await page.press(editor, keys.escape);
  await inPage("(frame) => frame.tabs.toggleReadOnly()");
});

test("Decode JWT… finds the token under the caret on a log line and shows header, claims and times", async () => {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");
  const token = `${part({ alg: "none" })}.${part({ sub: "ada", exp: 1765000000 })}.`;
  const line = `12:00 GET /x a.b.c Authorization: Bearer ${token} done`;
  await newText(`${line}\n`);
  await inPage("(frame, at) => frame.tabs.goTo(at)", line.indexOf(token) + 5);
  await choose("Decode JWT…");
  const shown = await answerDialog("OK");
  assert.equal(shown.title, "JSON Web Token");
  assert.equal(
    shown.text,
    'Header\n{\n  "alg": "none"\n}\n\nClaims\n{\n  "sub": "ada",\n  "exp": 1765000000\n}\n\nTimes (UTC)\nexp: 2025-12-06T05:46:40Z\n\nThe signature was not checked.',
  );
});
