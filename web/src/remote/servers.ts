// Saved servers, server keys, display addresses and the structured errors of
// the remote commands: the remote files' pure rules.

import type { RemoteProtocol, RemoteServer } from "../backend/remote";
import { readJsonList } from "../settings/readers";
import { encodedLength } from "../documents/encodedLength";

export interface SavedServer extends RemoteServer {
  /** The folder listed last. */
  folder?: string;
}

export const savedServersSetting = "remote-servers";
export const savedServersLimit = 50;

export const defaultPorts: Record<RemoteProtocol, number> = { sftp: 22, ftps: 21 };
export const protocolLabels: Record<RemoteProtocol, string> = { sftp: "SFTP (SSH)", ftps: "FTPS (FTP over TLS)" };
export const sampleHost = "server.example.com";

/** A valid server from any value, or undefined; an empty key file counts as none. */
export function readServer(item: unknown): SavedServer | undefined {
  if (typeof item !== "object" || item === null) return undefined;
  const r = item as Record<string, unknown>;
  if (r.protocol !== "sftp" && r.protocol !== "ftps") return undefined;
  if (typeof r.host !== "string" || typeof r.user !== "string") return undefined;
  if (typeof r.port !== "number" || !Number.isInteger(r.port) || r.port < 1 || r.port > 65535) return undefined;
  const server: SavedServer = { protocol: r.protocol, host: r.host, port: r.port, user: r.user };
  if (typeof r.keyFile === "string" && r.keyFile !== "") server.keyFile = r.keyFile;
  if (typeof r.folder === "string") server.folder = r.folder;
  return server;
}

export function readSavedServers(text: string | undefined): SavedServer[] {
  return readJsonList(text, readServer, savedServersLimit);
}

/** The server without its saved folder, as the backend takes it. */
export function plainServer(server: RemoteServer): RemoteServer {
  const out: RemoteServer = { protocol: server.protocol, host: server.host, port: server.port, user: server.user };
  if (server.keyFile !== undefined) out.keyFile = server.keyFile;
  return out;
}

export function serverKey(server: RemoteServer): string {
  return `${server.protocol}://${server.user.trim()}@${server.host.trim().toLowerCase()}:${server.port}`;
}

export function sameServer(a: RemoteServer, b: RemoteServer): boolean {
  return serverKey(a) === serverKey(b);
}

/** The list with `server` (and its folder) first, older copies removed, cut to the limit. */
export function withSavedServer(list: readonly SavedServer[], server: RemoteServer, folder: string): SavedServer[] {
  const entry: SavedServer = { ...plainServer(server), folder };
  return [entry, ...list.filter((s) => !sameServer(s, server))].slice(0, savedServersLimit);
}

export function displayAddress(server: RemoteServer, path = ""): string {
  const port = server.port === defaultPorts[server.protocol] ? "" : `:${server.port}`;
  const shown = path === "" || path.startsWith("/") ? path : `/${path}`;
  return `${server.protocol}://${server.user}@${server.host}${port}${shown}`;
}

export interface RemoteFailure {
  code: string;
  detail: string;
}

const remotePrefix = "brightquill-remote:";

/** A structured error's code and detail, or undefined for any other failure. */
export function remoteFailure(error: unknown): RemoteFailure | undefined {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : undefined;
  if (text === undefined || !text.startsWith(remotePrefix)) return undefined;
  const rest = text.slice(remotePrefix.length);
  const colon = rest.indexOf(":");
  if (colon < 0) return undefined;
  return { code: rest.slice(0, colon), detail: rest.slice(colon + 1) };
}

/** A listed size: empty when unknown, bytes below 1024, then KB and MB with one decimal. */
export function sizeText(size: number | null): string {
  if (size === null) return "";
  if (size < 1024) return `${size} bytes`;
  if (size < 1024 * 1024) return `${(size / 1024).toFixed(1)} KB`;
  return `${(size / (1024 * 1024)).toFixed(1)} MB`;
}

/** The folder above `path` ("/" above a top folder). */
export function parentPath(path: string): string {
  const trimmed = path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path;
  const slash = trimmed.lastIndexOf("/");
  return slash <= 0 ? "/" : trimmed.slice(0, slash);
}

export function childPath(folder: string, name: string): string {
  return folder.endsWith("/") ? `${folder}${name}` : `${folder}/${name}`;
}

export function lastPart(path: string): string {
  const trimmed = path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path;
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

/** The bytes a save of `text` writes in `encoding`, byte-order mark included. */
export const encodedSize: (text: string, encoding: string) => number = encodedLength;
