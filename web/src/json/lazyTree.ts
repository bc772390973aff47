// The tree of a valid JSON text read from the text itself as it is walked:
// a container finds its entries when first asked, by skipping over nested
// values, so a large document shows its first rows without being parsed
// whole. Nodes carry the names, positions and children the syntax tree of
// the editing library gives valid JSON (JsonText aside).

/** What the tools read of a syntax node: a node of the syntax tree, or one read lazily from a valid text. */
export interface JsonNode {
  readonly name: string;
  readonly from: number;
  readonly to: number;
  readonly firstChild: JsonNode | null;
  readonly lastChild: JsonNode | null;
  readonly nextSibling: JsonNode | null;
  getChild(name: string): JsonNode | null;
}

const isSpace = (code: number) => code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;

/** The end of the string token starting at `at`. */
function stringEnd(text: string, at: number): number {
  for (let from = at + 1; ; ) {
    const quote = text.indexOf('"', from);
    if (quote < 0) return text.length;
    let slashes = 0;
    while (text.charCodeAt(quote - 1 - slashes) === 0x5c) slashes++;
    if (slashes % 2 === 0) return quote + 1;
    from = quote + 1;
  }
}

/** The end of the container starting at `at`. */
function containerEnd(text: string, at: number): number {
  let depth = 0;
  for (let p = at; p < text.length; p++) {
    const code = text.charCodeAt(p);
    if (code === 0x22) p = stringEnd(text, p) - 1;
    else if (code === 0x7b || code === 0x5b) depth++;
    else if (code === 0x7d || code === 0x5d) {
      depth--;
      if (depth === 0) return p + 1;
    }
  }
  return text.length;
}

const numberToken = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;

/** The name and end of the value starting at `at`. */
function valueAt(text: string, at: number): { name: string; end: number } {
  switch (text.charCodeAt(at)) {
    case 0x22:
      return { name: "String", end: stringEnd(text, at) };
    case 0x7b:
      return { name: "Object", end: containerEnd(text, at) };
    case 0x5b:
      return { name: "Array", end: containerEnd(text, at) };
    case 0x74:
      return { name: "True", end: at + 4 };
    case 0x66:
      return { name: "False", end: at + 5 };
    case 0x6e:
      return { name: "Null", end: at + 4 };
    default:
      numberToken.lastIndex = at;
      numberToken.exec(text);
      return { name: "Number", end: numberToken.lastIndex };
  }
}

function skipSpace(text: string, at: number): number {
  while (at < text.length && isSpace(text.charCodeAt(at))) at++;
  return at;
}

class LazyNode implements JsonNode {
  private kids: LazyNode[] | undefined;

  constructor(
    private readonly text: string,
    /** Added to a position in `text` to give a node position. */
    private readonly shift: number,
    readonly name: string,
    private readonly start: number,
    private readonly end: number,
    private readonly parent: LazyNode | null,
    private readonly index: number,
  ) {}

  get from(): number {
    return this.start + this.shift;
  }

  get to(): number {
    return this.end + this.shift;
  }

  get firstChild(): LazyNode | null {
    return this.children()[0] ?? null;
  }

  get lastChild(): LazyNode | null {
    const kids = this.children();
    return kids[kids.length - 1] ?? null;
  }

  get nextSibling(): LazyNode | null {
    return this.parent?.children()[this.index + 1] ?? null;
  }

  getChild(name: string): LazyNode | null {
    return this.children().find((child) => child.name === name) ?? null;
  }

  private child(kids: LazyNode[], name: string, start: number, end: number): void {
    kids.push(new LazyNode(this.text, this.shift, name, start, end, this, kids.length));
  }

  private children(): LazyNode[] {
    if (this.kids) return this.kids;
    const kids: LazyNode[] = [];
    const text = this.text;
    if (this.name === "Object" || this.name === "Array") {
      const object = this.name === "Object";
      this.child(kids, object ? "{" : "[", this.start, this.start + 1);
      let at = skipSpace(text, this.start + 1);
      const close = this.end - 1;
      while (at < close) {
        if (text.charCodeAt(at) === 0x2c) {
          this.child(kids, ",", at, at + 1);
          at = skipSpace(text, at + 1);
          continue;
        }
        const value = valueAt(text, at);
        // An object's member reaches from its name to the end of its value.
        const end = object ? valueAt(text, skipSpace(text, skipSpace(text, value.end) + 1)).end : value.end;
        this.child(kids, object ? "Property" : value.name, at, end);
        at = skipSpace(text, end);
      }
      this.child(kids, object ? "}" : "]", close, this.end);
    } else if (this.name === "Property") {
      const name = stringEnd(text, this.start);
      this.child(kids, "PropertyName", this.start, name);
      const colon = skipSpace(text, name);
      this.child(kids, ":", colon, colon + 1);
      const at = skipSpace(text, colon + 1);
      this.child(kids, valueAt(text, at).name, at, this.end);
    }
    this.kids = kids;
    return kids;
  }
}

/**
 * The top value of `text` read from position `start` on, positions given
 * less `start` (a byte-order mark skipped); the text must be valid JSON.
 */
export function lazyJsonRoot(text: string, start: number): JsonNode | null {
  const at = skipSpace(text, start);
  if (at >= text.length) return null;
  const value = valueAt(text, at);
  return new LazyNode(text, -start, value.name, at, value.end, null, 0);
}

/**
 * Calls `visit` for every key and scalar of a valid JSON text from `start`
 * on, in order, with positions less `start`, until it answers false.
 */
export function forEachScalar(text: string, start: number, visit: (name: string, from: number, to: number) => boolean): void {
  for (let at = start; at < text.length; ) {
    const code = text.charCodeAt(at);
    if (isSpace(code) || code === 0x2c || code === 0x3a || code === 0x7b || code === 0x7d || code === 0x5b || code === 0x5d) {
      at++;
      continue;
    }
    let name: string;
    let end: number;
    if (code === 0x22) {
      end = stringEnd(text, at);
      name = text.charCodeAt(skipSpace(text, end)) === 0x3a ? "PropertyName" : "String";
    } else {
      ({ name, end } = valueAt(text, at));
    }
    if (!visit(name, at - start, end - start)) return;
    at = end;
  }
}
