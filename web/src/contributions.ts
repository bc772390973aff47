// Named contribution points. A point is declared by the module that reads
// it; features add providers to it when main.ts installs them at page start,
// never by being imported. Providers are kept by precedence, then in install
// order, and a point without a provider does nothing (its reader decides what
// absence means). A point may combine its providers into one value, so that
// which provider wins is the point's rule and not the order of main.ts.
// An area the first window does not show can join later: its place in the
// order is kept for it, and its module is imported on first use.

export interface Point<T, C = readonly T[]> {
  readonly name: string;
  /** Only carries the provider type. */
  readonly provider?: T;
  /** Makes the point's one value from its providers, highest precedence first. */
  combine?(providers: readonly T[]): C;
}

export function point<T, C = readonly T[]>(name: string, options: { combine?: (providers: readonly T[]) => C } = {}): Point<T, C> {
  return options.combine ? { name, combine: options.combine } : { name };
}

/** Where a provider stands among a point's providers: higher ones come first, whatever the install order. */
export const Prec = { highest: 0, high: 1, default: 2, low: 3, lowest: 4 } as const;
export type Precedence = (typeof Prec)[keyof typeof Prec];

interface Entry {
  provider: unknown;
  precedence: Precedence;
  /** The place of the install that added it; providers added outside an install come last. */
  rank: number;
}

/** An area that joins on first use: its install module, loaded once. */
export type DeferredFeature = () => Promise<Feature>;

export class Contributions {
  private readonly lists = new Map<Point<unknown, unknown>, Entry[]>();
  private readonly views = new Map<Point<unknown, unknown>, unknown[]>();
  private readonly values = new Map<Point<unknown, unknown>, unknown>();
  private readonly listeners = new Set<() => void>();
  private changes = 0;
  private rank = Infinity;
  private installs = 0;
  private readonly deferred: Array<{ rank: number; load: DeferredFeature; removePlaceholder: () => void }> = [];
  private collecting: Array<() => void> | undefined;
  private holding = 0;
  private held = false;
  private loading: Promise<void> | undefined;
  private loads = 0;

  /** The names of the areas by their place in the install order, and what each added or claimed. */
  private readonly areaNames: string[] = [];
  private readonly areas = new WeakMap<object, string>();

  /** Installs a feature at the next place of the install order; what it adds is known as `area`'s. */
  install(feature: Feature, area?: string): void {
    const rank = this.installs++;
    if (area !== undefined) this.areaNames[rank] = area;
    this.installAt(rank, feature);
  }

  /** Marks a value as the installing area's (a compartment it switches later, say). */
  claim(value: unknown): void {
    const area = this.areaNames[this.rank];
    if (area !== undefined && ((typeof value === "object" && value !== null) || typeof value === "function")) this.areas.set(value, area);
  }

  /** The area that added or claimed `value` while it installed. */
  areaOf(value: unknown): string | undefined {
    return (typeof value === "object" && value !== null) || typeof value === "function" ? this.areas.get(value) : undefined;
  }

  /**
   * Keeps the next place of the install order for an area loaded later:
   * `loadDeferred` imports it and installs it there, so its providers stand
   * where an install at page start would have put them. Until then the
   * `placeholder` stands in that place (menu rows that load the area when
   * chosen); the area's own install takes it away.
   */
  defer(load: DeferredFeature, placeholder?: Feature, area?: string): void {
    const rank = this.installs++;
    if (area !== undefined) this.areaNames[rank] = area;
    const removers: Array<() => void> = [];
    if (placeholder) {
      this.collecting = removers;
      try {
        this.installAt(rank, placeholder);
      } finally {
        this.collecting = undefined;
      }
    }
    this.deferred.push({ rank, load, removePlaceholder: () => removers.forEach((remove) => remove()) });
  }

  /** Whether areas are still waiting to be loaded. */
  get pending(): boolean {
    return this.deferred.length > 0 || this.loads > 0;
  }

  /**
   * Loads and installs every waiting area (each its own module, fetched side
   * by side). An area that fails to load waits again for the next use; the
   * others are installed.
   */
  loadDeferred(): Promise<void> {
    if (this.deferred.length === 0) return this.loading ?? Promise.resolve();
    const waiting = this.deferred.splice(0);
    const before = this.loading ?? Promise.resolve();
    const loaded = Promise.allSettled(waiting.map(({ load }) => load()));
    this.loads++;
    this.loading = Promise.all([before, loaded]).then(([, results]) => {
      this.loads--;
      // Listeners hear of the whole arrival once.
      this.holding++;
      try {
        this.arrive(waiting, results);
      } finally {
        this.holding--;
        if (this.held && this.holding === 0) {
          this.held = false;
          this.changed();
        }
      }
    });
    return this.loading;
  }

  private arrive(waiting: typeof this.deferred, results: PromiseSettledResult<Feature>[]): void {
    results.forEach((result, i) => {
      const area = waiting[i]!;
      if (result.status === "rejected") {
        this.deferred.push(area);
        return;
      }
      try {
        area.removePlaceholder();
        this.installAt(area.rank, result.value);
      } catch (error) {
        console.error(error);
      }
    });
  }

  private installAt(rank: number, feature: Feature): void {
    const outer = this.rank;
    this.rank = rank;
    try {
      feature.install(this);
    } finally {
      this.rank = outer;
    }
  }

  /**
   * Adds a provider after the point's earlier ones of the same precedence
   * (`Prec.default` unless given); the result takes it away again.
   */
  add<T, C>(at: Point<T, C>, provider: T, precedence: Precedence = Prec.default): () => void {
    const key = at as Point<unknown, unknown>;
    let list = this.lists.get(key);
    if (!list) {
      list = [];
      this.lists.set(key, list);
    }
    const entry: Entry = { provider, precedence, rank: this.rank };
    const after = (other: Entry) => other.precedence > precedence || (other.precedence === precedence && other.rank > entry.rank);
    let index = list.length;
    while (index > 0 && after(list[index - 1]!)) index--;
    list.splice(index, 0, entry);
    this.claim(provider);
    this.forget(key);
    this.changed();
    const remove = () => {
      const index = list.indexOf(entry);
      if (index < 0) return;
      list.splice(index, 1);
      this.forget(key);
      this.changed();
    };
    this.collecting?.push(remove);
    return remove;
  }

  private forget(at: Point<unknown, unknown>): void {
    this.views.delete(at);
    this.values.delete(at);
  }

  /** The point's providers, highest precedence first, each precedence in install order. */
  all<T, C>(at: Point<T, C>): readonly T[] {
    const key = at as Point<unknown, unknown>;
    let view = this.views.get(key);
    if (!view) {
      view = (this.lists.get(key) ?? []).map((entry) => entry.provider);
      this.views.set(key, view);
    }
    return view as T[];
  }

  /** The providers of one precedence, in install order. */
  at<T, C>(at: Point<T, C>, precedence: Precedence): readonly T[] {
    return (this.lists.get(at as Point<unknown, unknown>) ?? []).filter((e) => e.precedence === precedence).map((e) => e.provider as T);
  }

  /** The point's combined value (its providers when it has no combine), made again after each change of the point. */
  value<T, C>(at: Point<T, C>): C {
    const key = at as Point<unknown, unknown>;
    if (this.values.has(key)) return this.values.get(key) as C;
    const providers = this.all(at);
    const made = at.combine ? at.combine(providers) : (providers as unknown as C);
    this.values.set(key, made);
    return made;
  }

  /**
   * The provider that takes the others' place: among those of the highest
   * precedence present, the one installed last.
   */
  last<T, C>(at: Point<T, C>): T | undefined {
    const list = this.lists.get(at as Point<unknown, unknown>) ?? [];
    const top = list[0]?.precedence;
    let found: Entry | undefined;
    for (const entry of list) if (entry.precedence === top) found = entry;
    return found?.provider as T | undefined;
  }

  /** Calls every provider in order. */
  notify<A extends unknown[], C>(at: Point<(...args: A) => unknown, C>, ...args: A): void {
    for (const provider of [...this.all(at)]) provider(...args);
  }

  /** Calls the providers in order and waits for each before the next. */
  async notifyInTurn<A extends unknown[], C>(at: Point<(...args: A) => unknown, C>, ...args: A): Promise<void> {
    for (const provider of [...this.all(at)]) await provider(...args);
  }

  /** The first answer that is not undefined. */
  ask<A extends unknown[], R, C>(at: Point<(...args: A) => R | undefined, C>, ...args: A): R | undefined {
    for (const provider of this.all(at)) {
      const answer = provider(...args);
      if (answer !== undefined) return answer;
    }
    return undefined;
  }

  /** Whether any provider answers true. */
  any<A extends unknown[], C>(at: Point<(...args: A) => boolean, C>, ...args: A): boolean {
    return this.all(at).some((provider) => provider(...args));
  }

  /** Counts every change, so readers can cache what they build from the providers. */
  get generation(): number {
    return this.changes;
  }

  /** Runs after every added or removed provider. */
  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    this.changes++;
    if (this.holding > 0) {
      this.held = true;
      return;
    }
    for (const listener of [...this.listeners]) listener();
  }
}

/** A feature area joins the page through its install function. */
export interface Feature {
  install(contributions: Contributions): void;
}

/** The page's contributions; main.ts installs the features into it. */
export const contributions = new Contributions();
