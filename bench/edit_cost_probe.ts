// Per-area cost of editor transactions, run in the real window's page
// (bench/edit_cost.mjs). It walks the extensions of a live editor state,
// names each by the feature area that added it (the page's contributions
// know), and wraps every state field update, facet function, view plugin
// update, gutter marker function and contribution provider with a timer that
// counts only its own time. Bare views of the same CodeMirror build (the
// page's frame module exports them) are the yardstick. Nothing of this is in
// the product: the wrappers exist only in a page this script ran in.

type Fn = (...args: unknown[]) => unknown;
type Any = Record<string, unknown> & { [key: symbol]: unknown };

interface Contributions {
  areaOf(value: unknown): string | undefined;
  notify: Fn;
  ask: Fn;
  any: Fn;
  all(point: unknown): readonly unknown[];
}

interface View {
  state: Any & { doc: { length: number; lines: number; line(n: number): { from: number; to: number } }; selection: { main: { head: number } } };
  dom: HTMLElement;
  dispatch(spec: unknown): void;
  update(trs: unknown): void;
  measure(): void;
  focus(): void;
  requestMeasure(req?: { read: Fn; write?: Fn; key?: unknown }): void;
  destroy(): void;
  dispatchTransactions: Fn;
  [key: symbol]: unknown;
}

const now = () => performance.now();
const core = "CodeMirror (core)";
const patched = Symbol("bq-timed");

// Exclusive timing: each frame's time less its children's.
let timing = false;
const stack: { label: string; start: number; child: number }[] = [];
let buckets = new Map<string, number>();

function timed<T>(label: string, body: () => T): T {
  if (!timing) return body();
  const frame = { label, start: now(), child: 0 };
  stack.push(frame);
  try {
    return body();
  } finally {
    const elapsed = now() - frame.start;
    stack.pop();
    buckets.set(label, (buckets.get(label) ?? 0) + elapsed - frame.child);
    const parent = stack[stack.length - 1];
    if (parent) parent.child += elapsed;
  }
}

/** The start of a function's source, to tell parts apart in the detailed listing. */
const sourceOf = (f: unknown) => String(f).replace(/\s+/g, " ").slice(0, 90);

function wrap(label: string, f: Fn): Fn {
  if ((f as unknown as Any)[patched]) return f;
  const w = function (this: unknown, ...args: unknown[]) {
    if (!timing) return f.apply(this, args);
    return timed(label, () => f.apply(this, args));
  };
  (w as unknown as Any)[patched] = true;
  return w;
}

function wrapMethod(target: Any, key: string, label: string): void {
  const f = target[key];
  if (typeof f === "function" && !(f as Any)[patched]) target[key] = wrap(`${label}\u0000${key} ${sourceOf(f)}`, f as Fn);
}

// Work a timed transaction leaves for later (timers, frames, idle callbacks,
// microtasks) counts for the area that scheduled it, while a run collects.
let collecting = false;

function later(f: unknown): unknown {
  if (!timing || typeof f !== "function") return f;
  const top = stack[stack.length - 1]?.label ?? core;
  const [area, ...rest] = top.split("\u0000");
  const label = `${area.endsWith("(later)") ? area : `${area} (later)`}\u0000${rest.join(" ")}`;
  return function (this: unknown, ...args: unknown[]) {
    if (!collecting) return (f as Fn).apply(this, args);
    const was = timing;
    timing = true;
    try {
      return timed(label, () => (f as Fn).apply(this, args));
    } finally {
      timing = was;
    }
  };
}

function deferWrappers(): void {
  const w = window as unknown as Any;
  if (w[patched]) return;
  w[patched] = true;
  for (const name of ["setTimeout", "requestAnimationFrame", "queueMicrotask", "requestIdleCallback"]) {
    const original = w[name] as Fn | undefined;
    if (typeof original !== "function") continue;
    w[name] = function (this: unknown, f: unknown, ...rest: unknown[]) {
      return original.call(window, later(f), ...rest);
    };
  }
}

const found = new Map<string, number>();
const seen = new Set<unknown>();

function note(area: string): void {
  found.set(area, (found.get(area) ?? 0) + 1);
}

/** Walks an extension as the state's configuration does, wrapping what runs per transaction. */
function walk(ext: unknown, area: string, compartments: Map<unknown, unknown>, c: Contributions): void {
  if (ext === null || ext === undefined || seen.has(ext)) return;
  seen.add(ext);
  const own = c.areaOf(ext) ?? area;
  if (Array.isArray(ext)) {
    for (const e of ext) walk(e, own, compartments, c);
    return;
  }
  const x = ext as Any;
  if ("compartment" in x && "inner" in x) {
    const named = c.areaOf(x.compartment) ?? own;
    walk(compartments.get(x.compartment) ?? x.inner, named, compartments, c);
    return;
  }
  if ("prec" in x && "inner" in x) {
    walk(x.inner, own, compartments, c);
    return;
  }
  if (typeof x.createF === "function" && typeof x.updateF === "function") {
    wrapMethod(x, "updateF", own);
    note(own);
    if (x.provides) walk(x.provides, own, compartments, c);
    return;
  }
  if ("facet" in x && "dependencies" in x && "type" in x) {
    const value = x.value as Any | Fn;
    if (typeof value === "function") {
      x.value = wrap(`${own}\u0000facet ${sourceOf(value)}`, value as Fn);
      note(own);
    } else if (value && typeof value === "object") {
      const plugin = (value as Any).plugin as Any | undefined;
      if (plugin && typeof plugin.create === "function" && !(plugin.create as Any)[patched]) {
        const create = plugin.create as Fn;
        const label = `${own}\u0000plugin ${sourceOf(create)}`;
        const made = function (this: unknown, ...args: unknown[]) {
          const instance = timed(label, () => create.apply(this, args)) as Any;
          if (instance && typeof instance.update === "function") instance.update = wrap(label, (instance.update as Fn).bind(instance));
          return instance;
        };
        (made as unknown as Any)[patched] = true;
        plugin.create = made;
        note(own);
      }
      if (typeof (value as Any).lineMarker === "function") {
        for (const key of ["lineMarker", "lineMarkerChange", "updateSpacer"]) wrapMethod(value as Any, key, own);
        note(own);
      }
    }
    const facet = x.facet as Any;
    if (facet.extensions) walk(facet.extensions, own, compartments, c);
    return;
  }
  const inner = x.extension;
  if (inner && inner !== ext) walk(inner, own, compartments, c);
}

/** Wraps the contribution points' calls so each provider counts for its area. */
function instrumentContributions(c: Contributions): void {
  const self = c as unknown as Any;
  if (self[patched]) return;
  self[patched] = true;
  const area = (p: unknown) => c.areaOf(p) ?? "page";
  const label = (point: unknown, p: unknown) => `${area(p)}\u0000point "${(point as { name: string }).name}" ${sourceOf(p)}`;
  self.notify = (point: unknown, ...args: unknown[]) => {
    for (const provider of [...c.all(point)]) timed(label(point, provider), () => (provider as Fn)(...args));
  };
  self.ask = (point: unknown, ...args: unknown[]) => {
    for (const provider of c.all(point)) {
      const answer = timed(label(point, provider), () => (provider as Fn)(...args));
      if (answer !== undefined) return answer;
    }
    return undefined;
  };
  self.any = (point: unknown, ...args: unknown[]) => c.all(point).some((provider) => timed(label(point, provider), () => (provider as Fn)(...args)));
  // Object providers (status bar items, say): their functions, in place.
  const lists = self.lists as Map<{ name: string }, unknown[]>;
  for (const [point, list] of lists) {
    if (point.name === "editor extensions") continue;
    for (const provider of list) {
      if (!provider || typeof provider !== "object" || Object.getPrototypeOf(provider) !== Object.prototype) continue;
      for (const key of Object.keys(provider)) wrapMethod(provider as Any, key, `${area(provider)}\u0000point "${point.name}"`);
    }
  }
}

/** Times the pane's own parts: its dispatch handler (tab bookkeeping), the view update and measure requests. */
function instrumentView(view: View, dispatchLabel: string): void {
  if (view[patched]) return;
  view[patched] = true;
  const update = view.update.bind(view);
  view.update = (trs) => timed(core, () => update(trs));
  const handler = view.dispatchTransactions;
  view.dispatchTransactions = (...args) => timed(dispatchLabel, () => handler(...args));
  const request = view.requestMeasure.bind(view);
  view.requestMeasure = (req) => {
    if (!req || !timing) return request(req);
    const label = stack[stack.length - 1]?.label ?? core;
    const area = label.includes("\u0000") ? `${label} (measure)` : core;
    const read = req.read;
    const write = req.write;
    return request({
      ...req,
      read: (...a: unknown[]) => timed(area, () => read(...a)),
      write: write ? (...a: unknown[]) => timed(area, () => write(...a)) : undefined,
    });
  };
}

interface ChangeSet {
  compose(other: ChangeSet): ChangeSet;
  invert(doc: unknown): ChangeSet;
}

export type RowKind = "typed" | "carets" | "move" | "replace";

interface Spec {
  changes?: ChangeSet;
  selection?: unknown;
  userEvent?: string;
  scrollIntoView?: boolean;
}

/** Where the row's edits go: a caret on line 10 (or the last), carets over the first 50 lines, every k-th "e". */
function maker(view: View, kind: RowKind, matches: readonly number[]): { setup?: Spec; make: (i: number) => Spec } {
  const state = view.state;
  const doc = state.doc;
  const Selection = (state.selection as unknown as { constructor: Any }).constructor as unknown as {
    create(ranges: unknown[]): unknown;
    cursor(at: number): unknown;
  };
  const changes = (spec: unknown) => (view.state as unknown as { changes(spec: unknown): ChangeSet }).changes(spec);
  const line = doc.line(Math.min(10, doc.lines));
  const caret = Math.min(line.from + 5, line.to);
  switch (kind) {
    case "typed":
      return {
        setup: { selection: { anchor: caret }, scrollIntoView: true },
        make: () => {
          const head = view.state.selection.main.head;
          return { changes: changes({ from: head, insert: "x" }), selection: { anchor: head + 1 }, userEvent: "input.type", scrollIntoView: true };
        },
      };
    case "carets": {
      const end = doc.line(Math.min(50, doc.lines)).to;
      const at = Array.from({ length: 100 }, (_, i) => Math.floor((i * end) / 100));
      return {
        setup: { selection: Selection.create([...new Set(at)].map((p) => Selection.cursor(p))), scrollIntoView: true },
        make: () => {
          const spec = (view.state as unknown as { replaceSelection(t: string): { changes: unknown; selection: unknown } }).replaceSelection("x");
          return { changes: changes(spec.changes), selection: spec.selection, userEvent: "input.type", scrollIntoView: true };
        },
      };
    }
    case "move": {
      const next = doc.line(Math.min(11, doc.lines));
      const other = Math.min(next.from + 5, next.to);
      return {
        setup: { selection: { anchor: caret }, scrollIntoView: true },
        make: (i) => ({ selection: { anchor: i % 2 === 0 ? other : caret }, userEvent: "select", scrollIntoView: true }),
      };
    }
    case "replace":
      return { make: () => ({ changes: changes(matches.map((from) => ({ from, to: from + 1, insert: "E" }))), userEvent: "input.replace.all" }) };
  }
}

let pending: { view: View; start: unknown; undo: ChangeSet | undefined } | null = null;

const probe = {
  /** Wraps everything the live state of `view` carries; answers the count of wrapped parts per area. */
  instrument(view: View, c: Contributions): Record<string, number> {
    const config = view.state.config as Any;
    deferWrappers();
    instrumentContributions(c);
    walk(config.base, "editor", config.compartments as Map<unknown, unknown>, c);
    return Object.fromEntries(found);
  },

  instrumentView,

  /** The smallest step between two distinct clock readings, in ms. */
  clockStep(): number {
    let best = Infinity;
    for (let i = 0; i < 20; i++) {
      const a = now();
      let b = now();
      while (b === a) b = now();
      best = Math.min(best, b - a);
    }
    return best;
  },

  /** Every k-th "e" of the document, so that at most `limit` are taken, spread over it. */
  matches(view: View, limit: number): number[] {
    const text = (view.state.doc as unknown as { toString(): string }).toString();
    const all: number[] = [];
    for (let at = text.indexOf("e"); at >= 0; at = text.indexOf("e", at + 1)) all.push(at);
    const step = Math.max(1, Math.floor(all.length / limit));
    return all.filter((_, i) => i % step === 0).slice(0, limit);
  },

  /**
   * Runs `count` transactions of a row on `view`, each dispatched and measured
   * at once; answers the mean time of one. With `areas` each part's own time
   * is counted, the work the transactions leave for later too, until
   * `collect`. `restore` puts the document back.
   */
  run(view: View, kind: RowKind, count: number, areas: boolean, matches: readonly number[] = []): { ms: number; areas: Record<string, number> } {
    const { setup, make } = maker(view, kind, matches);
    if (setup) view.dispatch(setup);
    view.measure();
    const start = view.state.doc;
    let undo: ChangeSet | undefined;
    // Typing rows measure steady typing: the first edit (which marks the tab modified) is not timed.
    if (kind === "typed" || kind === "carets") {
      const first = make(-1);
      view.dispatch(first);
      view.measure();
      undo = first.changes;
    }
    buckets = new Map();
    collecting = areas;
    let total = 0;
    try {
      for (let i = 0; i < count; i++) {
        const spec = make(i);
        timing = areas;
        const t0 = now();
        timed(core, () => {
          view.dispatch(spec);
          view.measure();
        });
        total += now() - t0;
        timing = false;
        if (spec.changes) undo = undo ? undo.compose(spec.changes) : spec.changes;
      }
    } finally {
      timing = false;
    }
    pending = { view, start, undo };
    return { ms: total / count, areas: {} };
  },

  /** Puts the document of the last run back, untimed. */
  restore(): void {
    if (!pending) return;
    const { view, start, undo } = pending;
    pending = null;
    if (undo) view.dispatch({ changes: undo.invert(start) });
    view.measure();
  },

  /** Ends a timed run's collection: the mean own time of each part per transaction, later work included. */
  collect(count: number): Record<string, number> {
    collecting = false;
    const out: Record<string, number> = {};
    for (const [label, ms] of buckets) out[label] = ms / count;
    buckets = new Map();
    return out;
  },
};

(window as unknown as { __bqEditCost: typeof probe }).__bqEditCost = probe;
