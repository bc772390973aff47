// Session files and project workspaces: the named tabs with their carets,
// the active path, the folder, layout, theme and accent.

import { encodings, type Encoding } from "../documents/encodings";
import { readJson } from "../settings/readers";

export type SplitLayout = "single" | "vertical" | "horizontal";

export interface SessionPath {
  path: string;
  cursor: number;
  encoding?: Encoding;
  wrapOverride?: boolean;
}

export interface Session {
  paths: SessionPath[];
  active?: string;
  root?: string;
  mode: SplitLayout;
  theme: string;
  accent?: string;
}

export const invalidSessionText = "This is not a valid Brightquill session.";
export const sessionPathLimit = 500;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/** A session read by its rules; throws the refusal. `knownTheme` decides whether a theme is kept. */
export function readSession(value: unknown, knownTheme: (theme: string) => boolean = () => true): Session {
  if (!isObject(value) || !Array.isArray(value.paths) || value.paths.length > sessionPathLimit) throw invalidSessionText;
  const paths = value.paths.map((entry): SessionPath => {
    if (!isObject(entry) || typeof entry.path !== "string") throw invalidSessionText;
    const cursor = entry.cursor;
    if (typeof cursor !== "number" || !Number.isSafeInteger(cursor) || cursor < 0) throw invalidSessionText;
    const read: SessionPath = { path: entry.path, cursor };
    if (typeof entry.encoding === "string" && (encodings as readonly string[]).includes(entry.encoding)) read.encoding = entry.encoding as Encoding;
    if (typeof entry.wrapOverride === "boolean") read.wrapOverride = entry.wrapOverride;
    return read;
  });
  const session: Session = {
    paths,
    mode: value.mode === "horizontal" || value.mode === "vertical" ? value.mode : "single",
    theme: typeof value.theme === "string" && knownTheme(value.theme) ? value.theme : "system",
  };
  if (typeof value.active === "string") session.active = value.active;
  if (typeof value.root === "string") session.root = value.root;
  if (typeof value.accent === "string") session.accent = value.accent;
  return session;
}

export function parseSession(text: string, knownTheme?: (theme: string) => boolean): Session {
  const value = readJson(text);
  if (value === undefined) throw invalidSessionText;
  return readSession(value, knownTheme);
}

export function sessionText(session: Session): string {
  return `${JSON.stringify(session, null, 2)}\n`;
}
