// The XML tools and the code formatter in the real window: XPath with the
// platform's evaluator mapped back to the source, documents that declare
// external entities, Format XML around xml:space, and the formatter chunks
// loaded under the page's content security policy.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { root, waitFor } from "./harness.mjs";
import { useEditor } from "./fixture.mjs";
import * as page from "./page.mjs";

let server;
let port;
const requests = [];

const inPage = (body, ...args) => page.withFrame(editor, body, ...args);
const message = () => editor.execute(`return document.getElementById("message").textContent;`);
const text = () => inPage("(frame) => frame.tabs.tabQueries.active().state.doc.toString()");
const selection = () =>
  inPage(`(frame) => { const s = frame.tabs.tabQueries.active().state; const r = s.selection.main; return s.sliceDoc(r.from, r.to); }`);

let files = 0;

async function newFile(content, extension = "xml", caret = 0) {
  await page.openFiles(editor, home, { [`doc-${++files}.${extension}`]: content });
  await waitFor(async () => (await text()) === content, "the file's text");
  await inPage("(frame, at) => frame.tabs.goTo(at)", caret);
}

const choose = (title, ...labels) => page.chooseMenu(editor, title, ...labels);
const answerPrompt = (answer, accept) => page.answerPrompt(editor, answer, accept);

async function evaluate(expression) {
  await choose("Advanced", "XML", "Evaluate XPath…");
  await answerPrompt(expression, "Evaluate");
}

/** The open message box's title and text, closed with OK. */
async function messageBox() {
  let shown;
  await waitFor(async () => {
    shown = await editor.execute(
      `const d = document.querySelector("dialog.shared-dialog[open][role=alertdialog]");
       return d ? { title: d.querySelector("h2").textContent, text: d.querySelector(".dialog-text").textContent } : null;`,
    );
    return shown !== null;
  }, "the message box");
  await editor.execute(`[...document.querySelectorAll("dialog.shared-dialog[open] button")].find((b) => b.textContent === "OK").click();`);
  return shown;
}

/** The open list picker's title and labels. */
async function picker() {
  let shown;
  await waitFor(async () => {
    shown = await editor.execute(
      `const d = document.querySelector("dialog.list-picker[open]");
       return d ? { title: d.querySelector("h2").textContent, labels: [...d.querySelectorAll(".picker-label")].map((l) => l.textContent) } : null;`,
    );
    return shown !== null && shown.labels.length > 0;
  }, "the list picker");
  return shown;
}

const { editor, home } = useEditor({
  prepare: async () => {
    server = createServer((request, response) => {
      requests.push(request.url);
      response.end("<item>fetched</item>");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    port = server.address().port;
  },
});

after(async () => {
  server?.close();
});

const catalog = '<?xml version="1.0"?>\n<catalog>\n  <item id="a1">one</item>\n  <item id="b2">two</item>\n  <!-- note -->\n  <item id="c3">three</item>\n</catalog>\n';

test("Evaluate XPath shows a number in a message box and lists attributes that select their source text", async () => {
  await newFile(catalog);
  await evaluate("count(//item)");
  assert.deepEqual(await messageBox(), { title: "XPath result", text: "3" });

  await evaluate("//item/@id");
  const shown = await picker();
  assert.equal(shown.title, "XPath matches");
  assert.deepEqual(shown.labels, ["@id · Line 3", "@id · Line 4", "@id · Line 6"]);
  await page.chooseOption(editor, "@id · Line 4");
  await waitFor(async () => (await selection()) === 'id="b2"', "the attribute selected");
});

test("a text result jumps to its parent element, and Back returns to where the caret was", async () => {
  await newFile(catalog);
  await evaluate("//item[3]/text()");
  assert.deepEqual((await picker()).labels, ["#text · Line 6"]);
  await page.chooseOption(editor, "#text · Line 6");
  await waitFor(async () => (await selection()) === '<item id="c3">three</item>', "the parent element selected");
  await inPage("(frame) => frame.tabs.navigateBack()");
  await waitFor(async () => (await selection()) === "" && (await inPage("(frame) => frame.tabs.tabQueries.active().state.selection.main.head")) === 0, "back at the start");
});

test("an entity that expands to an element cannot be mapped to the source", async () => {
  await newFile('<!DOCTYPE r [\n<!ENTITY e "<item>x</item>">\n]>\n<r>&e;<item>y</item></r>\n');
  await evaluate("count(//item)");
  assert.deepEqual(await messageBox(), { title: "XPath result", text: "2" });
  await evaluate("//item");
  await waitFor(async () => (await message()) === "The expanded XML nodes cannot be mapped reliably to their source.", "the mapping failure");
});

test("external entities are never fetched or expanded by XPath or Rename", async () => {
  const content =
    `<?xml version="1.0"?>\n<!DOCTYPE r SYSTEM "file:///etc/passwd" [\n` +
    `<!ENTITY x SYSTEM "http://127.0.0.1:${port}/x">\n<!ENTITY p SYSTEM "file:///etc/passwd">\n]>\n<r>&x;&p;<a/></r>\n`;
  await newFile(content, "xml", content.indexOf("<a/>") + 1);
  await evaluate("string(/r)");
  await waitFor(async () => (await message()) === "The document is not well-formed XML.", "the refusal");
  await choose("Advanced", "XML", "Rename XML element…");
  await answerPrompt("b", "Rename");
  await waitFor(async () => (await message()) === "That name would produce invalid XML. Check the name and namespace prefix.", "the rename refused");
  assert.equal(await text(), content);
  // Give any request a moment to arrive before checking that none did.
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(requests, []);
  assert.doesNotMatch(await message(), /root:/);
});

test("Evaluate XPath and Rename refuse the nine-level entity classic with a sentence, and the window keeps answering", async () => {
  const levels = ['<!ENTITY lol "lol">', ...Array.from({ length: 9 }, (_, i) => `<!ENTITY lol${i + 1} "${`&lol${i || ""};`.repeat(10)}">`)];
  const content = `<?xml version="1.0"?>\n<!DOCTYPE lolz [\n${levels.join("\n")}\n]>\n<lolz>&lol9;<a/></lolz>\n`;
  await newFile(content, "xml", content.indexOf("<a/>") + 1);
  const refusal = "This document’s entities expand to more than 1 MiB of text or nest more than 64 deep, which is more than Brightquill reads.";
  await evaluate("count(//a)");
  await waitFor(async () => (await message()) === refusal, "the XPath refusal");
  await choose("Advanced", "XML", "Rename XML element…");
  await answerPrompt("b", "Rename");
  await waitFor(async () => (await message()) === refusal, "the rename refusal");
  assert.equal(await text(), content);
  assert.equal(await editor.invoke("build_target"), "Linux x86_64");
});

test("Rename changes both tags in one undo step and refuses an undeclared prefix", async () => {
  await newFile("<r>\n  <old a='1'>t</old>\n</r>\n", "xml", 8);
  await choose("Advanced", "XML", "Rename XML element…");
  const shown = await answerPrompt("x:new", "Rename");
  assert.deepEqual({ title: shown.title, label: shown.label, initial: shown.initial }, { title: "Rename XML element", label: "Element name", initial: "old" });
  await waitFor(async () => (await message()) === "That name would produce invalid XML. Check the name and namespace prefix.", "the prefix refused");
  await choose("Advanced", "XML", "Rename XML element…");
  await answerPrompt("new", "Rename");
  await waitFor(async () => (await text()) === "<r>\n  <new a='1'>t</new>\n</r>\n", "both tags renamed");
  await choose("Advanced", "XML", "Copy XML XPath");
  await waitFor(async () => (await message()) === "Copied /r[1]/new[1]", "the path copied");
  assert.equal(page.x11(editor, "xclip", "-o", "-selection", "clipboard"), "/r[1]/new[1]");
  await choose("Advanced", "XML", "Select XML element contents");
  await waitFor(async () => (await selection()) === "t", "the element's contents selected");
  await choose("Advanced", "XML", "Select XML element");
  await waitFor(async () => (await selection()) === "<new a='1'>t</new>", "the element selected");
});

test("Format XML indents siblings and keeps an xml:space=\"preserve\" element as written", async () => {
  await newFile('<doc><pre xml:space="preserve">  keep\n<b/>   this</pre><list><i/><i/></list></doc>');
  await page.runFromPalette(editor, "Format XML");
  await waitFor(
    async () => (await text()) === '<doc>\n    <pre xml:space="preserve">  keep\n<b/>   this</pre>\n    <list>\n        <i/>\n        <i/>\n    </list>\n</doc>',
    "the formatted document",
  );
  await choose("Advanced", "XML", "Inspect XML…");
  const shown = await picker();
  assert.equal(shown.title, "XML elements");
  assert.deepEqual(shown.labels.slice(0, 3), ["doc · Line 1", "  pre · Line 2", "    b · Line 3"]);
});

test("Format code: the first Format SQL and Format HTML load their chunks under the page's policy", async () => {
  await editor.execute(
    `window.__policyViolations = [];
     document.addEventListener("securitypolicyviolation", (e) => window.__policyViolations.push(e.blockedURI + " " + e.violatedDirective));`,
  );
  // Both formatters are script chunks of their own, not part of the page's entry.
  const assets = join(root, "web", "dist", "assets");
  const holding = (word) => readdirSync(assets).filter((name) => name.endsWith(".js") && readFileSync(join(assets, name), "utf8").includes(word));
  const entry = readFileSync(join(root, "web", "dist", "index.html"), "utf8");
  for (const word of ["formatDialect", "html_beautify"]) {
    const chunks = holding(word);
    assert.ok(chunks.length > 0 && chunks.every((name) => !entry.includes(name)), `${word} lives in a chunk loaded on demand`);
  }
  await newFile("select count(*) from t where a in (1,2)\n", "sql");
  await choose("Format", "Format code", "Format SQL");
  await waitFor(async () => (await message()) === "Formatted as SQL.", "the SQL formatted");
  assert.equal(await text(), "select\n  count(*)\nfrom\n  t\nwhere\n  a in (1, 2)\n");

  // An edit while js-beautify loads for the first time stops the command.
  await newFile("a{color:red}\n", "css");
  const stale = await inPage(
    `async (frame) => {
       const running = frame.runCommand(frame.pageCommands().find("Format HTML, CSS, or JavaScript").action);
       const view = document.querySelector("#surface .cm-content").cmTile.root.view;
       view.dispatch({ changes: { from: 0, insert: "b," } });
       await running;
       return [document.getElementById("message").textContent, view.state.doc.toString()];
     }`,
  );
  assert.deepEqual(stale, ["The document changed while formatting. Try again.", "b,a{color:red}\n"]);

  await newFile("<div><p>a</p></div>\n", "html");
  await choose("Format", "Format code", "Format HTML, CSS, or JavaScript");
  await waitFor(async () => (await message()) === "Formatted as HTML.", "the HTML formatted");
  assert.equal(await text(), "<div>\n  <p>a</p>\n</div>\n");
  assert.deepEqual(await editor.execute("return window.__policyViolations;"), []);

  await newFile('{"a":[1,2],"b":{}}\n', "json");
  await choose("Format", "Format code", "Format JSON or XML");
  await waitFor(async () => (await text()) === '{\n  "a": [\n    1,\n    2\n  ],\n  "b": {}\n}\n', "the JSON formatted");
  // A selection from mid-line counts its error's column in the document.
  await newFile('x\nlet v = {"a": };\n', "txt");
  await inPage("(frame) => frame.tabs.goTo(10, undefined, 17)");
  await choose("Format", "Format code", "Validate JSON or XML");
  await waitFor(async () => (await message()) === 'Invalid JSON at line 2, column 15: Unexpected "}".', "the selection's error");
  assert.equal(await inPage("(frame) => frame.tabs.tabQueries.active().state.selection.main.head"), 16);
});

test("a second root element fails the XML tools at its position, and Format code re-prints XML with its own reader", async () => {
  await newFile("<a/>\n  <b/>\n", "xml", 1);
  for (const row of ["Copy XML XPath", "Format XML", "Inspect XML…"]) {
    await inPage("(frame) => { document.getElementById('message').textContent = ''; }");
    await choose("Advanced", "XML", row);
    await waitFor(async () => (await message()) === "Invalid XML structure at line 2, column 3.", `${row} refused`);
  }
  await newFile("<r><p>a <b>b</b> <i>c</i></p><t>\n  text\n</t></r>\n", "xml");
  await choose("Format", "Format code", "Format JSON or XML");
  await waitFor(async () => (await text()) === "<r>\n  <p>a <b>b</b> <i>c</i></p>\n  <t>text</t>\n</r>\n", "the XML re-printed");
  await choose("Format", "Format code", "Minify JSON or XML");
  await waitFor(async () => (await text()) === "<r><p>a <b>b</b> <i>c</i></p><t>text</t></r>", "the XML minified");
  await choose("Format", "Format code", "Validate JSON or XML");
  await waitFor(async () => (await message()) === "The XML is valid.", "the XML validated");
});
