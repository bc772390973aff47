// Accelerator letters of the File menu and its submenus.

const letters: Record<string, readonly string[]> = {
  n: ["New"],
  o: ["Open…"],
  q: ["Go to file…"],
  c: ["Close"],
  f: ["Close saved tabs"],
  s: ["Save"],
  a: ["Save As…"],
  l: ["Save All"],
  m: ["Compare with another file…", "Compare"],
  x: ["Exit"],
  e: ["Close other tabs", "Save Selection As…"],
};

/** The indexes of the shown, enabled entries (undefined: not choosable) that a letter chooses. */
export function accelerated(letter: string, identifiers: ReadonlyArray<string | undefined>): number[] {
  const wanted = letters[letter];
  if (!wanted) return [];
  const found: number[] = [];
  identifiers.forEach((id, i) => {
    if (id !== undefined && wanted.includes(id)) found.push(i);
  });
  return found;
}
