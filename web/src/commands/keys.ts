// Key texts: a key press written as "Ctrl+Alt+Shift+Meta+<key>".

export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  altGraph?: boolean;
}

const modifierOrder = ["Ctrl", "Alt", "Shift", "Meta"] as const;
type Modifier = (typeof modifierOrder)[number];

const noKeyText = new Set(["Control", "Alt", "Shift", "Meta", "Unidentified", "Dead", "Process", "Escape", "AltGraph", "OS"]);

// Maps, not object literals: written key texts may name "constructor" or "__proto__".
const arrowNames = new Map([
  ["ArrowUp", "Up"],
  ["ArrowDown", "Down"],
  ["ArrowLeft", "Left"],
  ["ArrowRight", "Right"],
]);

/** The name of a key as key texts write it. */
export function keyName(key: string): string {
  const arrow = arrowNames.get(key);
  if (arrow !== undefined) return arrow;
  if (key === " ") return "Space";
  if (key === "+") return "Plus";
  if ([...key].length === 1) return key.toUpperCase();
  return key;
}

/**
 * The key of a press the web view reports as "Unidentified", from its code:
 * Shift+Tab, and Ctrl+Alt+F1 to F12 where the keymap turns them into the
 * terminal-switch keys and the desktop passes them on.
 */
function unidentifiedKey(code: string | undefined): string {
  return code === "Tab" || (code !== undefined && /^F(?:[1-9]|1\d|2[0-4])$/.test(code)) ? code : "Unidentified";
}

/** The key text of a press, or undefined when the press is never a shortcut. */
export function keyText(press: KeyPress): string | undefined {
  if (press.isComposing || press.altGraph) return undefined;
  const key = press.key === "Unidentified" ? unidentifiedKey(press.code) : press.key;
  if (!key || noKeyText.has(key)) return undefined;
  if (key === "Tab" && !press.ctrlKey && !press.altKey && !press.metaKey) return undefined;
  const parts: string[] = [];
  if (press.ctrlKey) parts.push("Ctrl");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (press.metaKey) parts.push("Meta");
  parts.push(keyName(key));
  return parts.join("+");
}

export function eventKeyText(event: KeyboardEvent): string | undefined {
  return keyText({
    key: event.key,
    code: event.code,
    ctrlKey: event.ctrlKey,
    altKey: event.altKey,
    shiftKey: event.shiftKey,
    metaKey: event.metaKey,
    isComposing: event.isComposing,
    altGraph: typeof event.getModifierState === "function" && event.getModifierState("AltGraph"),
  });
}

const namedKeys = new Map(
  [
    "Up", "Down", "Left", "Right", "Space", "Plus", "Tab", "Enter", "Backspace", "Delete", "Insert", "Home", "End",
    "PageUp", "PageDown", "ContextMenu", "Pause", "PrintScreen", "ScrollLock", "CapsLock", "NumLock",
  ].map((name) => [name.toLowerCase(), name]),
);
const modifierNames = new Map<string, Modifier>(
  Object.entries({ ctrl: "Ctrl", control: "Ctrl", alt: "Alt", option: "Alt", shift: "Shift", meta: "Meta", cmd: "Meta", super: "Meta" } as const),
);

/**
 * Parses a written key text into its normal form (modifiers in their fixed
 * order, the key under its key-text name), or undefined when it is not one.
 */
export function normalizeKeyText(text: string): string | undefined {
  if (typeof text !== "string") return undefined;
  const trimmed = text.trim();
  if (trimmed === "") return undefined;
  // A trailing "+" after a separator is the plus key ("Ctrl++").
  const raw = trimmed.endsWith("++") ? [...trimmed.slice(0, -2).split("+"), "+"] : trimmed === "+" ? ["+"] : trimmed.split("+");
  const parts = raw.map((part) => part.trim());
  const keyPart = parts.pop();
  if (keyPart === undefined || keyPart === "") return undefined;
  const modifiers = new Set<Modifier>();
  for (const part of parts) {
    const modifier = modifierNames.get(part.toLowerCase());
    if (!modifier || modifiers.has(modifier)) return undefined;
    modifiers.add(modifier);
  }
  let key: string;
  if (keyPart === "+") key = "Plus";
  else if ([...keyPart].length === 1) key = keyPart.toUpperCase();
  else if (/^f\d{1,2}$/i.test(keyPart)) key = `F${Number(keyPart.slice(1))}`;
  else if (arrowNames.has(keyPart)) key = arrowNames.get(keyPart) ?? keyPart;
  else if (namedKeys.has(keyPart.toLowerCase())) key = namedKeys.get(keyPart.toLowerCase())!;
  else if (modifierNames.has(keyPart.toLowerCase()) || noKeyText.has(keyPart)) return undefined;
  else key = keyPart;
  return [...modifierOrder.filter((m) => modifiers.has(m)), key].join("+");
}

/** A function key: "F" followed by digits. */
export const isFunctionKey = (text: string) => /^F\d+$/.test(text);

/** Keys the shortcut editor accepts: a modifier with a key, a function key, or Insert; never Alt+F4. */
export function capturable(text: string): boolean {
  if (text === "Alt+F4") return false;
  return text.includes("+") || isFunctionKey(text) || text === "Insert";
}
