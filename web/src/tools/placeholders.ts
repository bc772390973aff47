// Expanding tool arguments: the placeholders of the active file, project,
// workspace and selection, found left to right and longest first, and the
// guard that keeps file names and selections away from a shell's syntax.

import { baseName, parentFolder } from "../documents/paths";

export type Placeholder =
  | "%workspace%"
  | "%line%"
  | "%col%"
  | "%sel%"
  | "%rp"
  | "%rn"
  | "%f"
  | "%p"
  | "%n"
  | "%e"
  | "%r"
  | "%%";

/** Tried in this order at each percent sign. */
export const placeholders: readonly Placeholder[] = ["%workspace%", "%line%", "%col%", "%sel%", "%rp", "%rn", "%f", "%p", "%n", "%e", "%r", "%%"];

/** What the placeholders stand for; an absent part gives no value. */
export interface PlaceholderSource {
  file?: string;
  project?: string;
  workspace?: string;
  selection?: string;
  line?: number;
  column?: number;
}

/** The folder of a path, ending in "/". */
function folderOf(path: string): string {
  const folder = parentFolder(path);
  return folder === "" ? "./" : folder;
}

/** The name without its extension; a name whose only dot is its first character keeps it. */
export function nameWithoutExtension(path: string): string {
  const name = baseName(path);
  const at = name.lastIndexOf(".");
  return at <= 0 ? name : name.slice(0, at);
}

/** The extension with its dot, or empty. */
export function extensionWithDot(path: string): string {
  const name = baseName(path);
  const at = name.lastIndexOf(".");
  return at <= 0 ? "" : name.slice(at);
}

export function placeholderValue(placeholder: Placeholder, source: PlaceholderSource): string | undefined {
  const { file, project } = source;
  switch (placeholder) {
    case "%f":
      return file;
    case "%p":
      return file === undefined ? undefined : folderOf(file);
    case "%n":
      return file === undefined ? undefined : nameWithoutExtension(file);
    case "%e":
      return file === undefined ? undefined : extensionWithDot(file);
    case "%r":
      return project;
    case "%rp":
      return project === undefined ? undefined : folderOf(project);
    case "%rn":
      return project === undefined ? undefined : nameWithoutExtension(project);
    case "%workspace%":
      return source.workspace;
    case "%sel%":
      return source.selection;
    case "%line%":
      return source.line === undefined ? undefined : String(source.line);
    case "%col%":
      return source.column === undefined ? undefined : String(source.column);
    case "%%":
      return "%";
  }
}

const cmdSyntax = ["&", "|", "<", ">", "^", '"', "%", "!", "\r", "\n"];
const powerShellSyntax = [";", "&", "|", "`", "$", "(", ")", "{", "}", "'", '"', "<", ">", "@", "\r", "\n"];
const posixShellSyntax = [";", "&", "|", "<", ">", "(", ")", "$", "`", "\\", "'", '"', "\r", "\n"];
const posixShells = ["sh", "dash", "bash", "zsh", "ksh", "mksh", "ash", "busybox"];

/** The characters a command interpreter would run as syntax, by its program's file name; none for other programs. */
export function shellSyntax(executable: string): { program: string; characters: readonly string[] } | undefined {
  const program = baseName(executable);
  const name = program.toLowerCase();
  if (name === "cmd.exe") return { program, characters: cmdSyntax };
  if (name === "powershell.exe" || name === "pwsh.exe") return { program, characters: powerShellSyntax };
  if (name === "pwsh") return { program, characters: [...new Set([...powerShellSyntax, ...posixShellSyntax])] };
  if (posixShells.includes(name)) return { program, characters: posixShellSyntax };
  return undefined;
}

export const missingValueText = (placeholder: string) => `${placeholder} needs an active file, project, or workspace.`;

export const shellSyntaxText = (placeholder: string, program: string) =>
  `${placeholder} holds characters that ${program} would run as commands. Pass it to a script or program instead of ${program}.`;

/**
 * Replaces every placeholder of `text` by its value. With `guardFor` (the
 * executable), a value holding that program's syntax fails; values are never
 * quoted or rewritten. Failures throw the sentence.
 */
export function expandPlaceholders(text: string, source: PlaceholderSource, guardFor?: string): string {
  const guard = guardFor === undefined ? undefined : shellSyntax(guardFor);
  let out = "";
  let at = 0;
  while (at < text.length) {
    const percent = text.indexOf("%", at);
    if (percent < 0) {
      out += text.slice(at);
      break;
    }
    out += text.slice(at, percent);
    const placeholder = placeholders.find((p) => text.startsWith(p, percent));
    if (!placeholder) {
      out += "%";
      at = percent + 1;
      continue;
    }
    const value = placeholderValue(placeholder, source);
    if (value === undefined) throw missingValueText(placeholder);
    if (guard && placeholder !== "%%" && guard.characters.some((c) => value.includes(c))) {
      throw shellSyntaxText(placeholder, guard.program);
    }
    out += value;
    at = percent + placeholder.length;
  }
  return out;
}
