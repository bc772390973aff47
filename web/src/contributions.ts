// Named contribution points. A point is declared by the module that reads
// it; features add providers to it when main.ts installs them at page start,
// never by being imported. Providers are kept in install order, and a point
// without a provider does nothing (its reader decides what absence means).
// An area the first window does not show can join later: its place in the
// order is kept for it, and its module is imported on first use.

export interface Point<T> {
  readonly name: string;
  /** Only carries the provider type. */
  readonly provider?: T;
}

export function point<T>(name: string): Point<T> {
  return { name };
}

interface Entry {
  provider: unknown;
  /** The place of the install that added it; providers added outside an install come last. */
  rank: number;
}

/** An area that joins on first use: its install module, loaded once. */
export type DeferredFeature = () => Promise<Feature>;

export class Contributions {
  private readonly lists = new Map<Point<unknown>, Entry[]>();
  private readonly views = new Map<Point<unknown>, unknown[]>();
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

  /** Adds a provider after the point's earlier ones; the result takes it away again. */
  add<T>(at: Point<T>, provider: T): () => void {
    let list = this.lists.get(at);
    if (!list) {
      list = [];
      this.lists.set(at, list);
    }
    const entry: Entry = { provider, rank: this.rank };
    let index = list.length;
    while (index > 0 && list[index - 1]!.rank > entry.rank) index--;
    list.splice(index, 0, entry);
    this.claim(provider);
    this.views.delete(at);
    this.changed();
    const remove = () => {
      const index = list.indexOf(entry);
      if (index < 0) return;
      list.splice(index, 1);
      this.views.delete(at);
      this.changed();
    };
    this.collecting?.push(remove);
    return remove;
  }

  /** The point's providers in install order. */
  all<T>(at: Point<T>): readonly T[] {
    let view = this.views.get(at);
    if (!view) {
      view = (this.lists.get(at) ?? []).map((entry) => entry.provider);
      this.views.set(at, view);
    }
    return view as T[];
  }

  /** The provider installed last: a later feature takes the place of an earlier one. */
  last<T>(at: Point<T>): T | undefined {
    const list = this.all(at);
    return list[list.length - 1];
  }

  /** Calls every provider in order. */
  notify<A extends unknown[]>(at: Point<(...args: A) => unknown>, ...args: A): void {
    for (const provider of [...this.all(at)]) provider(...args);
  }

  /** Calls the providers in order and waits for each before the next. */
  async notifyInTurn<A extends unknown[]>(at: Point<(...args: A) => unknown>, ...args: A): Promise<void> {
    for (const provider of [...this.all(at)]) await provider(...args);
  }

  /** The first answer that is not undefined. */
  ask<A extends unknown[], R>(at: Point<(...args: A) => R | undefined>, ...args: A): R | undefined {
    for (const provider of this.all(at)) {
      const answer = provider(...args);
      if (answer !== undefined) return answer;
    }
    return undefined;
  }

  /** Whether any provider answers true. */
  any<A extends unknown[]>(at: Point<(...args: A) => boolean>, ...args: A): boolean {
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
