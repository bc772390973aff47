// Path functions the whole page uses: "/" is the only separator and names
// are compared case-sensitively.

/**
 * The form that decides whether two paths name the same file: repeated "/",
 * trailing "/" and "." components removed.
 */
export function normalizedPath(path: string): string {
  if (path === "") return "";
  const absolute = path.startsWith("/");
  const parts = path.split("/").filter((part) => part !== "" && part !== ".");
  const joined = parts.join("/");
  if (absolute) return "/" + joined;
  return joined === "" ? "." : joined;
}

export function samePath(a: string, b: string): boolean {
  return normalizedPath(a) === normalizedPath(b);
}

/** The last non-empty segment, or the whole text without a separator. */
export function baseName(path: string): string {
  const parts = path.split("/").filter((part) => part !== "");
  return parts.length === 0 ? path : parts[parts.length - 1]!;
}

/** The text up to and including the last "/"; empty without one. */
export function parentFolder(path: string): string {
  const at = path.lastIndexOf("/");
  return at < 0 ? "" : path.slice(0, at + 1);
}

/** Lower-cased text after the name's last "." unless that dot starts or ends the name. */
export function extension(path: string): string | undefined {
  const name = baseName(path);
  const at = name.lastIndexOf(".");
  if (at <= 0 || at === name.length - 1) return undefined;
  return name.slice(at + 1).toLowerCase();
}
