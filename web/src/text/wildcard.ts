// Whole-name wildcard matching over code points: "*" any run, "?" any one
// character, letters compared lower-cased with the final sigma as sigma.

export function foldCase(text: string): string {
  return text.toLowerCase().replace(/ς/g, "σ");
}

/** A folded pattern against a folded name, both as code points. */
export function matchCodePoints(pattern: readonly string[], name: readonly string[]): boolean {
  // Iterative glob match with backtracking on the last star.
  let p = 0;
  let n = 0;
  let star = -1;
  let mark = 0;
  while (n < name.length) {
    if (p < pattern.length && (pattern[p] === "?" || (pattern[p] !== "*" && pattern[p] === name[n]))) {
      p++;
      n++;
    } else if (p < pattern.length && pattern[p] === "*") {
      star = p++;
      mark = n;
    } else if (star >= 0) {
      p = star + 1;
      n = ++mark;
    } else return false;
  }
  while (p < pattern.length && pattern[p] === "*") p++;
  return p === pattern.length;
}

/** Whether the pattern matches the whole name, ignoring case. */
export function nameMatches(pattern: string, name: string): boolean {
  return matchCodePoints([...foldCase(pattern)], [...foldCase(name)]);
}
