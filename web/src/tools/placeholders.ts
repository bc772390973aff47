// Expanding tool arguments: the placeholders of the active file, project,
// workspace and selection, found left to right and longest first, and the
// guard that keeps file names and selections away from a shell's syntax.

import { ownValue } from "../text/own";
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
/** POSIX-style shells by file name, restricted and versioned forms included ("rbash", "ksh93", "bash5.2"). */
const posixShell = /^(?:r?(?:ba|z|k)?sh|ash|dash|mksh|lksh|posh|yash|csh|tcsh|fish|busybox)(?:-?\d+(?:\.\d+)*)?(?:-static)?$/;

/** The characters a command interpreter would run as syntax, and the name it goes by. */
export interface ShellGuard {
  program: string;
  characters: readonly string[];
}

/** The guard of a program by its file name alone; none for a program that is not a shell. */
export function shellSyntax(executable: string): ShellGuard | undefined {
  const program = baseName(executable);
  const name = program.toLowerCase();
  if (name === "cmd.exe") return { program, characters: cmdSyntax };
  if (name === "powershell.exe" || name === "pwsh.exe") return { program, characters: powerShellSyntax };
  if (name === "pwsh") return { program, characters: [...new Set([...powerShellSyntax, ...posixShellSyntax])] };
  if (posixShell.test(name)) return { program, characters: posixShellSyntax };
  return undefined;
}

/** How a program that starts another one reads its own options before that program's name. */
interface Wrapper {
  /** Short options that take a value, attached or as the next argument. */
  valued?: string;
  /** Short options that take no value. */
  flags?: string;
  /** Short options whose value, if any, is attached ("-e", "-eEOF"). */
  attached?: string;
  valuedLong?: readonly string[];
  flagsLong?: readonly string[];
  /** Arguments before the program that are not options (timeout's duration). */
  positional?: number;
  /** NAME=VALUE arguments before the program (env). */
  assignments?: boolean;
  /** "-5" style numbers (nice). */
  numbers?: boolean;
}

const wrappers: Record<string, Wrapper> = {
  env: {
    valued: "uC",
    flags: "i0v",
    valuedLong: ["--unset", "--chdir"],
    flagsLong: ["--ignore-environment", "--null", "--debug", "--default-signal", "--ignore-signal", "--block-signal", "--list-signal-handling"],
    assignments: true,
  },
  nice: { valued: "n", valuedLong: ["--adjustment"], numbers: true },
  nohup: {},
  timeout: {
    valued: "ks",
    flags: "v",
    valuedLong: ["--kill-after", "--signal"],
    flagsLong: ["--preserve-status", "--foreground", "--verbose"],
    positional: 1,
  },
  stdbuf: { valued: "ioe", valuedLong: ["--input", "--output", "--error"] },
  xargs: {
    valued: "aEIdLnPs",
    flags: "0prtxo",
    attached: "eil",
    valuedLong: ["--arg-file", "--delimiter", "--eof", "--replace", "--max-lines", "--max-args", "--max-procs", "--max-chars", "--process-slot-var"],
    flagsLong: ["--null", "--interactive", "--no-run-if-empty", "--verbose", "--exit", "--open-tty", "--show-limits"],
  },
};

/**
 * The index in `args` of the program a wrapper starts; undefined when it
 * starts none, "unknown" for an option it does not know (it may take the
 * program's place, as env's -S does).
 */
function wrappedProgram(wrapper: Wrapper, args: readonly string[]): number | undefined | "unknown" {
  let positional = wrapper.positional ?? 0;
  let at = 0;
  for (let arg = args[at]; arg !== undefined; arg = args[at]) {
    if (arg === "--") {
      at += 1 + positional;
      return at < args.length ? at : undefined;
    }
    if (arg.startsWith("--")) {
      const name = arg.includes("=") ? arg.slice(0, arg.indexOf("=")) : arg;
      if (wrapper.valuedLong?.includes(name)) at += arg.includes("=") ? 1 : 2;
      else if (wrapper.flagsLong?.includes(name)) at += 1;
      else return "unknown";
      continue;
    }
    if (arg.startsWith("-") && arg !== "-") {
      if (wrapper.numbers && /^-\d+$/.test(arg)) {
        at += 1;
        continue;
      }
      let next = at + 1;
      for (let i = 1; i < arg.length; i++) {
        const option = arg.charAt(i);
        if (wrapper.flags?.includes(option)) continue;
        if (wrapper.attached?.includes(option)) break;
        if (wrapper.valued?.includes(option)) {
          if (i === arg.length - 1) next = at + 2;
          break;
        }
        return "unknown";
      }
      at = next;
      continue;
    }
    if (arg === "-" && wrapper.assignments) {
      at += 1;
      continue;
    }
    if (wrapper.assignments && arg.includes("=")) {
      at += 1;
      continue;
    }
    if (positional > 0) {
      positional -= 1;
      at += 1;
      continue;
    }
    return at;
  }
  return undefined;
}

const holdsPlaceholder = (text: string) => placeholders.some((p) => p !== "%%" && text.includes(p));

/**
 * The guard for a tool's values: the program is judged by its name and by the
 * name of the file it resolves to (`canonical`, links followed), and through
 * env-style wrappers (env, nice, nohup, timeout, stdbuf, xargs) by the program
 * they start. A wrapper whose arguments cannot be read, or whose program is a
 * placeholder, is guarded as a shell.
 */
export async function shellGuardOf(
  executable: string,
  args: readonly string[],
  canonical: (path: string) => Promise<string | undefined>,
): Promise<ShellGuard | undefined> {
  let program = executable;
  let rest = args;
  for (let depth = 0; depth < 16; depth++) {
    const names = [program];
    if (program.includes("/")) {
      const resolved = await canonical(program).catch(() => undefined);
      if (resolved) names.push(resolved);
    }
    const shell = names.map(shellSyntax).find((guard) => guard !== undefined);
    if (shell) return { ...shell, program: baseName(program) };
    const wrapper = names.map((name) => ownValue(wrappers, baseName(name))).find((w) => w !== undefined);
    if (!wrapper) return undefined;
    const at = wrappedProgram(wrapper, rest);
    if (at === undefined) return undefined;
    const started = at === "unknown" ? undefined : rest[at];
    if (at === "unknown" || started === undefined || holdsPlaceholder(started)) return { program: baseName(program), characters: posixShellSyntax };
    program = started;
    rest = rest.slice(at + 1);
  }
  return { program: baseName(program), characters: posixShellSyntax };
}

export const missingValueText = (placeholder: string) => `${placeholder} needs an active file, project, or workspace.`;

export const shellSyntaxText = (placeholder: string, program: string) =>
  `${placeholder} holds characters that ${program} would run as commands. Pass it to a script or program instead of ${program}.`;

/**
 * Replaces every placeholder of `text` by its value. With `guardFor` (a guard,
 * or the executable judged by its name), a value holding that program's
 * syntax fails; values are never quoted or rewritten. Failures throw the sentence.
 */
export function expandPlaceholders(text: string, source: PlaceholderSource, guardFor?: string | ShellGuard): string {
  const guard = typeof guardFor === "string" ? shellSyntax(guardFor) : guardFor;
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
