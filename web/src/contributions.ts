// Named contribution points. A point is declared by the module that reads
// it; features add providers to it when main.ts installs them at page start,
// never by being imported. Providers are kept in install order, and a point
// without a provider does nothing (its reader decides what absence means).

export interface Point<T> {
  readonly name: string;
  /** Only carries the provider type. */
  readonly provider?: T;
}

export function point<T>(name: string): Point<T> {
  return { name };
}

export class Contributions {
  private readonly lists = new Map<Point<unknown>, unknown[]>();
  private readonly listeners = new Set<() => void>();
  private changes = 0;
  private installing: string | undefined;
  private readonly areas = new WeakMap<object, string>();

  /** Installs a feature area; what it adds or claims meanwhile is known as that area's. */
  install(area: string, feature: Feature): void {
    this.installing = area;
    try {
      feature.install(this);
    } finally {
      this.installing = undefined;
    }
  }

  /** Marks a value as the installing area's (a compartment it switches later, say). */
  claim(value: unknown): void {
    if (this.installing !== undefined && ((typeof value === "object" && value !== null) || typeof value === "function")) this.areas.set(value, this.installing);
  }

  /** The area that added or claimed `value` while it installed. */
  areaOf(value: unknown): string | undefined {
    return (typeof value === "object" && value !== null) || typeof value === "function" ? this.areas.get(value) : undefined;
  }

  /** Adds a provider after the point's earlier ones; the result takes it away again. */
  add<T>(at: Point<T>, provider: T): () => void {
    let list = this.lists.get(at);
    if (!list) {
      list = [];
      this.lists.set(at, list);
    }
    list.push(provider);
    this.claim(provider);
    this.changed();
    return () => {
      const index = list.indexOf(provider);
      if (index < 0) return;
      list.splice(index, 1);
      this.changed();
    };
  }

  /** The point's providers in install order. */
  all<T>(at: Point<T>): readonly T[] {
    return (this.lists.get(at) as T[] | undefined) ?? [];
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
    for (const listener of [...this.listeners]) listener();
  }
}

/** A feature area joins the page through its install function. */
export interface Feature {
  install(contributions: Contributions): void;
}

/** The page's contributions; main.ts installs the features into it. */
export const contributions = new Contributions();
