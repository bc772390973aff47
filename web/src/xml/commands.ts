// Advanced › XML: the outline, Format XML, the element at the caret, Rename,
// Evaluate XPath and Copy XML XPath on the active editor.

import type { Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { systemClipboard, writeClipboard } from "../documents/clipboards";
import { contributions } from "../contributions";
import { promptDialog, showMessage, showMessageDialog } from "../frame/api";
import { goToPosition } from "../tabs/lifecycle";
import { listPicker, type ListPickerItem } from "../tabs/points";
import { toolTransaction } from "../textTools/apply";
import { activeEditor, stillOnView } from "../textTools/runner";
import { formatSizeLimit, formatXmlChanges, lengthAfter } from "./format";
import { describeMatch, evaluateXPath, mapNodes, notWellFormedText, parseWellFormed } from "./platform";
import { elementAt, elementPath, readXml, structureErrorText, XmlStructureError, type XmlDocument, type XmlElement } from "./structure";

const outlineLimit = 2000;
const matchLimit = 1000;
const noElementText = "Place the caret inside an XML element.";

/** The document read and checked, a structure failure as its line and column. */
function readChecked(doc: Text): XmlDocument {
  try {
    return readXml(doc.toString());
  } catch (error) {
    if (!(error instanceof XmlStructureError)) throw error;
    const line = doc.lineAt(Math.min(error.position, doc.length));
    throw structureErrorText(line.number, error.position - line.from + 1);
  }
}

async function pick(title: string, items: ListPickerItem[]): Promise<number | undefined> {
  const picker = contributions.last(listPicker);
  if (!picker) throw "The list picker is not available in this build.";
  return picker(title, items);
}

const lineOf = (doc: Text, position: number) => doc.lineAt(position).number;
const grouped = (n: number) => new Intl.NumberFormat("en-US").format(n);

export async function inspectXml(): Promise<void> {
  const view = activeEditor();
  const doc = view.state.doc;
  const xml = readChecked(doc);
  const shown = xml.elements.slice(0, outlineLimit);
  const items = shown.map((e) => ({
    label: `${"  ".repeat(Math.min(e.depth, 12))}${e.name} · Line ${lineOf(doc, e.from)}`,
    detail: xml.text.slice(e.from, e.startTo).slice(0, 180),
  }));
  const title = xml.elements.length > outlineLimit ? `XML elements · first ${grouped(outlineLimit)}` : "XML elements";
  const still = stillOnView(view);
  const chosen = await pick(title, items);
  if (chosen === undefined) return;
  if (!still()) throw "The document changed. Inspect the XML again.";
  const element = shown[chosen]!;
  goToPosition(element.from, undefined, element.startTo, element.startTo);
}

export async function formatXml(): Promise<void> {
  const view = activeEditor();
  const xml = readChecked(view.state.doc);
  const unit = " ".repeat(view.state.tabSize);
  const changes = formatXmlChanges(xml, unit);
  if (changes.length === 0) {
    showMessage("The XML is already formatted.");
    return;
  }
  if (lengthAfter(xml.text.length, changes) > Math.max(xml.text.length, formatSizeLimit)) throw "Formatted XML exceeds the size limit.";
  view.dispatch(toolTransaction({ changes }));
}

function caretElement(view: EditorView): { xml: XmlDocument; element: XmlElement } {
  const xml = readChecked(view.state.doc);
  const element = elementAt(xml, view.state.selection.main.head);
  if (!element) throw noElementText;
  return { xml, element };
}

export async function selectElement(): Promise<void> {
  const { element } = caretElement(activeEditor());
  goToPosition(element.from, undefined, element.to, element.to);
}

export async function selectElementContents(): Promise<void> {
  const { element } = caretElement(activeEditor());
  const from = element.selfClosing ? element.to : element.startTo;
  goToPosition(from, undefined, element.endFrom, element.endFrom);
}

const invalidName = /[\s"<>&'=/]/;

export async function renameElement(): Promise<void> {
  const view = activeEditor();
  const { element } = caretElement(view);
  const still = stillOnView(view);
  const answer = await promptDialog({ title: "Rename XML element", label: "Element name", initial: element.name, accept: "Rename" });
  if (answer === undefined || answer === element.name || !still()) return;
  if (answer === "" || invalidName.test(answer)) throw "Enter a valid XML element name.";
  const changes = element.nameAt.map((from) => ({ from, to: from + element.name.length, insert: answer }));
  const renamed = view.state.changes(changes).apply(view.state.doc).toString();
  if (!parseWellFormed(renamed)) throw "That name would produce invalid XML. Check the name and namespace prefix.";
  view.dispatch(toolTransaction({ changes }));
}

export async function evaluateXPathCommand(): Promise<void> {
  const view = activeEditor();
  const still = stillOnView(view);
  const expression = await promptDialog({
    title: "Evaluate XPath", label: "XPath expression", accept: "Evaluate",
    hint: "Use default: for elements in the root default namespace. Text results jump to their containing element.",
  });
  if (expression === undefined || expression.trim() === "" || !still()) return;
  const doc = view.state.doc;
  const xml = readChecked(doc);
  const parsed = parseWellFormed(xml.text);
  if (!parsed) throw notWellFormedText;
  const answer = evaluateXPath(parsed, expression, matchLimit + 1);
  if (answer.kind === "value") {
    await showMessageDialog(answer.text, "XPath result");
    return;
  }
  if (answer.nodes.length === 0) {
    showMessage("No matching XML nodes.");
    return;
  }
  const map = mapNodes(parsed, xml);
  const matches = answer.nodes.slice(0, matchLimit).map((node) => describeMatch(node, map, xml));
  const title = answer.nodes.length > matchLimit ? `XPath matches · first ${grouped(matchLimit)}` : "XPath matches";
  const chosen = await pick(
    title,
    matches.map((m) => ({ label: `${m.label} · Line ${lineOf(doc, m.from)}`, detail: m.detail })),
  );
  if (chosen === undefined || !still()) return;
  const match = matches[chosen]!;
  goToPosition(match.from, undefined, match.to, match.to);
}

export async function copyXmlXPath(): Promise<void> {
  const { element } = caretElement(activeEditor());
  const path = elementPath(element);
  await writeClipboard(path, { to: systemClipboard });
  showMessage(`Copied ${path}`);
}
