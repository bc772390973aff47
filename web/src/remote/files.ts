// File › Open remote file…: connect, browse a server's folders in the list
// picker and open a file in a tab; Save of a remote tab writes it back with
// the server's conflict check.

import { remoteList, remoteOpen, remoteSave, type RemoteListing, type RemoteServer } from "../backend/remote";
import { textWithOwnBreaks } from "../editor/setup";
import { contributions } from "../contributions";
import { confirmDialog, showMessage } from "../frame/api";
import { askMixedLineEndings, stopMixed } from "../saving/save";
import { settings } from "../settings/store";
import { activateTab, openTextTab } from "../tabs/lifecycle";
import { checkpoint, listPicker, type ListPickerItem } from "../tabs/points";
import { refreshActiveState, refreshStrip } from "../tabs/render";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { collator } from "../text/collation";
import { openRemoteDialog } from "./dialogs";
import { forgetWindowPassword, withLogin, type FirstLogin } from "./login";
import {
  childPath,
  displayAddress,
  encodedSize,
  lastPart,
  parentPath,
  plainServer,
  readSavedServers,
  readServer,
  remoteFailure,
  sameServer,
  savedServersSetting,
  sizeText,
  withSavedServer,
  type SavedServer,
} from "./servers";

function savedServers(): SavedServer[] {
  return readSavedServers(settings().text(savedServersSetting));
}

function storeServers(list: SavedServer[]): void {
  try {
    settings().setJson(savedServersSetting, list);
  } catch {
    // A full or refused storage only loses the list.
  }
}

async function list(server: RemoteServer, path: string, first?: FirstLogin): Promise<RemoteListing | undefined> {
  return withLogin(server, (login) => remoteList(login, path), first);
}

/** The first listing: the saved folder, else (when it fails plainly) the start folder. */
async function firstListing(server: RemoteServer, folder: string | undefined, first: FirstLogin): Promise<RemoteListing | undefined> {
  if (folder === undefined || folder === "") return list(server, "", first);
  try {
    return await list(server, folder, first);
  } catch (error) {
    if (remoteFailure(error)) throw error;
    return list(server, "", first);
  }
}

type Row = { kind: "up" } | { kind: "folder"; name: string } | { kind: "file"; name: string };

function browseRows(listing: RemoteListing): { rows: Row[]; items: ListPickerItem[] } {
  const order = collator("labels");
  const entries = [...listing.entries].sort((a, b) => (a.folder === b.folder ? order.compare(a.name, b.name) : a.folder ? -1 : 1));
  const rows: Row[] = [];
  const items: ListPickerItem[] = [];
  if (listing.path !== "/") {
    rows.push({ kind: "up" });
    items.push({ label: "..", detail: `Up to ${parentPath(listing.path)}` });
  }
  for (const entry of entries) {
    rows.push(entry.folder ? { kind: "folder", name: entry.name } : { kind: "file", name: entry.name });
    items.push(entry.folder ? { label: `${entry.name}/`, detail: "Folder" } : { label: entry.name, detail: sizeText(entry.size) });
  }
  return { rows, items };
}

/** The chosen file's path, or undefined when browsing was cancelled. */
async function browse(server: RemoteServer, start: RemoteListing): Promise<string | undefined> {
  const pick = contributions.last(listPicker);
  if (!pick) throw "The list picker is not available in this build.";
  let listing = start;
  for (;;) {
    storeServers(withSavedServer(savedServers(), server, listing.path));
    const { rows, items } = browseRows(listing);
    const chosen = await pick(displayAddress(server, listing.path), items);
    if (chosen === undefined) return undefined;
    const row = rows[chosen]!;
    if (row.kind === "file") return childPath(listing.path, row.name);
    const next = await list(server, row.kind === "up" ? parentPath(listing.path) : childPath(listing.path, row.name));
    if (!next) return undefined;
    listing = next;
  }
}

function remoteTab(server: RemoteServer, path: string): Tab | undefined {
  return win.tabs.find((t) => {
    if (!t.remote || t.remote.path !== path) return false;
    const linked = readServer(t.remote.server);
    return !!linked && sameServer(linked, server);
  });
}

export async function openRemoteFile(): Promise<void> {
  const answer = await openRemoteDialog(savedServers(), {
    forgotten: (server) => {
      forgetWindowPassword(server);
      storeServers(savedServers().filter((s) => !sameServer(s, server)));
    },
  });
  if (!answer) return;
  const server = plainServer(answer.server);
  const first: FirstLogin = { remember: answer.remember };
  if (answer.password !== undefined) first.password = answer.password;
  const folder = answer.saved && sameServer(answer.saved, server) ? answer.saved.folder : undefined;
  const listing = await firstListing(server, folder, first);
  if (!listing) return;
  const path = await browse(server, listing);
  if (path === undefined) return;
  const open = remoteTab(server, path);
  if (open) {
    activateTab(open);
    return;
  }
  const address = displayAddress(server, path);
  showMessage(`Opening ${address}…`);
  const file = await withLogin(server, (login) => remoteOpen(login, path));
  if (!file) return;
  const already = remoteTab(server, path);
  if (already) {
    activateTab(already);
    return;
  }
  openTextTab(lastPart(path), file.text, file.encoding, { size: file.size, remote: { server, path, stamp: file.stamp } });
  contributions.notify(checkpoint);
  showMessage(`Opened ${address}`);
}

/** Save of a remote tab; true when written, undefined when nothing was. */
export async function saveRemoteTab(tab: Tab): Promise<boolean | undefined> {
  const link = tab.remote;
  if (tab.saving || !tab.state || !link) return undefined;
  const server = readServer(link.server);
  if (!server) throw "This tab's server is not valid any more. Use Save As to keep the text.";
  let keep = false;
  if (tab.mixedEol) {
    const answer = await askMixedLineEndings(tab.eol);
    if (answer === undefined) return undefined;
    keep = answer === "keep";
  }
  const state = tab.state;
  const eol = tab.eol;
  const encoding = tab.encoding;
  const text = keep ? textWithOwnBreaks(state, eol) : state.doc.sliceString(0, state.doc.length, eol);
  tab.saving = true;
  refreshStrip();
  try {
    let force = false;
    let stamp: string | undefined;
    for (;;) {
      try {
        stamp = await withLogin(server, (login) => remoteSave(login, link.path, text, encoding, link.stamp, force));
        break;
      } catch (error) {
        if (force || remoteFailure(error)?.code !== "changed-on-server") throw error;
        const replace = await confirmDialog(
          `${tab.name} changed on the server since you opened it. Replace the server's copy with yours?`,
          "Changed on the server",
        );
        if (!replace) return undefined;
        force = true;
      }
    }
    if (stamp === undefined) return undefined;
    link.stamp = stamp;
    tab.clean = state.doc;
    tab.cleanEol = eol;
    tab.cleanEncoding = encoding;
    tab.size = encodedSize(text, encoding);
    tab.savedSinceOpen = true;
    if (tab.mixedEol && !keep) stopMixed(tab);
    showMessage(`Saved ${tab.name} to ${server.host.trim()}`);
    return true;
  } finally {
    tab.saving = false;
    refreshStrip();
    refreshActiveState();
    contributions.notify(checkpoint);
  }
}
