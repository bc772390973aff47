// The remote files' own dialogs: the password request and Open remote file.
// Passwords typed here are never recorded by macros: these dialogs do not go
// through the shared dialogs' macro answers.

import type { RemoteProtocol, RemoteServer } from "../backend/remote";
import { remoteForget, remoteHasPassword } from "../backend/remote";
import { openDialog } from "../documents/services";
import { el, failureText, runDialog } from "../frame/api";
import { rememberItLabel, rememberPasswordLabel } from "../shell/platformWords";
import { passwordProbe } from "./passwordProbe";
import "./remote.css";
import { defaultPorts, displayAddress, plainServer, protocolLabels, sampleHost, type SavedServer } from "./servers";

let nextId = 0;

interface Frame {
  dialog: HTMLDialogElement;
  form: HTMLFormElement;
  buttons: HTMLElement;
}

function frame(title: string, className: string): Frame {
  const id = `remote-dialog-${++nextId}`;
  const dialog = el("dialog", { className: `shared-dialog ${className}`, attrs: { "aria-labelledby": `${id}-title` } });
  const form = el("form", { className: "dialog-form" });
  const buttons = el("div", { className: "dialog-buttons" });
  dialog.append(el("h2", { id: `${id}-title`, text: title }), form, buttons);
  return { dialog, form, buttons };
}

function field(form: HTMLElement, label: string, input: HTMLInputElement | HTMLSelectElement): void {
  const id = `remote-field-${++nextId}`;
  input.id = id;
  form.append(el("label", { text: label, attrs: { for: id } }), input);
}

function checkbox(label: string, checked: boolean): { row: HTMLElement; box: HTMLInputElement } {
  const box = el("input", { attrs: { type: "checkbox" } });
  box.checked = checked;
  return { row: el("label", { className: "dialog-check" }, box, ` ${label}`), box };
}

function button(label: string, primary = false): HTMLButtonElement {
  const b = el("button", { text: label, attrs: { type: "button" } });
  if (primary) b.classList.add("primary");
  return b;
}

export interface PasswordAnswer {
  password: string;
  remember: boolean;
}

export interface PasswordRequest {
  user: string;
  host: string;
  passphrase: boolean;
  rejected: boolean;
}

/** The password and the remember choice, or undefined when cancelled. */
export function passwordDialog(request: PasswordRequest): Promise<PasswordAnswer | undefined> {
  const parts = frame(request.rejected ? "Sign-in failed" : "Sign in", "remote-password");
  const asked = request.passphrase
    ? `Enter the passphrase for the key file for ${request.user} on ${request.host}.`
    : `Enter the password for ${request.user} on ${request.host}.`;
  parts.form.append(el("p", { className: "dialog-text", text: `${request.rejected ? "The server did not accept that. " : ""}${asked}` }));
  const input = el("input", { attrs: { type: "password", autocomplete: "off" } });
  input.required = true;
  input.spellcheck = false;
  field(parts.form, request.passphrase ? "Passphrase" : "Password", input);
  const remember = checkbox(rememberItLabel, true);
  parts.form.append(remember.row);
  return runDialog<PasswordAnswer | undefined>(parts, undefined, (finish) => {
    const cancel = button("Cancel");
    const signIn = button("Sign in", true);
    const accept = () => {
      if (input.value !== "") finish({ password: input.value, remember: remember.box.checked });
    };
    cancel.addEventListener("click", () => finish(undefined));
    signIn.addEventListener("click", accept);
    parts.form.addEventListener("submit", (event) => {
      event.preventDefault();
      accept();
    });
    parts.buttons.append(cancel, signIn);
    return input;
  });
}

export interface ConnectAnswer {
  server: RemoteServer;
  /** The saved server that was chosen, when one was. */
  saved?: SavedServer;
  password?: string;
  remember: boolean;
}

export interface ConnectDialogHooks {
  /** Removes a forgotten server from the saved list and this window's passwords. */
  forgotten(server: RemoteServer): void;
}

const forgotText = "Forgot the server, its remembered password and the key or certificate you trusted for it.";

/** The fields of Open remote file. */
interface ConnectControls {
  choice: HTMLSelectElement;
  protocol: HTMLSelectElement;
  host: HTMLInputElement;
  port: HTMLInputElement;
  user: HTMLInputElement;
  password: HTMLInputElement;
  keyFile: HTMLInputElement;
  keyLabel: HTMLElement;
  keyRow: HTMLElement;
  browse: HTMLButtonElement;
  remember: { row: HTMLElement; box: HTMLInputElement };
  note: HTMLElement;
  alert: HTMLElement;
  forget: HTMLButtonElement;
}

/** One open dialog: its frame and fields, the saved servers and the one chosen. */
interface Connect {
  parts: Frame;
  ui: ConnectControls;
  list: SavedServer[];
  chosen: SavedServer | undefined;
  /** The port was typed, so a protocol change keeps it. */
  portEdited: boolean;
  probe: ReturnType<typeof passwordProbe<RemoteServer>>;
  hooks: ConnectDialogHooks;
}

function connectControls(form: HTMLFormElement): ConnectControls {
  const choice = el("select", { className: "remote-server-choice" });
  const protocol = el("select", { className: "remote-protocol" });
  for (const value of ["sftp", "ftps"] as const) protocol.append(el("option", { text: protocolLabels[value], attrs: { value } }));
  const host = el("input", { className: "remote-host", attrs: { type: "text", placeholder: sampleHost, spellcheck: "false" } });
  host.required = true;
  const port = el("input", { className: "remote-port", attrs: { type: "number", min: "1", max: "65535" } });
  port.required = true;
  const user = el("input", { className: "remote-user", attrs: { type: "text", spellcheck: "false" } });
  user.required = true;
  const password = el("input", { className: "remote-password-field", attrs: { type: "password", autocomplete: "off" } });
  const keyFile = el("input", { className: "remote-key-file", attrs: { type: "text", placeholder: "Sign in with a password instead" } });
  const browse = button("Browse…");
  const keyRow = el("div", { className: "remote-key-row" });
  const remember = checkbox(rememberPasswordLabel, true);
  const note = el("p", { className: "dialog-hint remote-note" });
  const alert = el("p", { className: "dialog-hint remote-alert", attrs: { role: "alert" } });
  field(form, "Server", choice);
  field(form, "Protocol", protocol);
  field(form, "Server name or address", host);
  field(form, "Port", port);
  field(form, "User name", user);
  field(form, "Password", password);
  const keyId = `remote-field-${++nextId}`;
  keyFile.id = keyId;
  keyRow.append(keyFile, browse);
  const keyLabel = el("label", { className: "remote-key-label", text: "Key file (optional)", attrs: { for: keyId } });
  form.append(keyLabel, keyRow);
  form.append(remember.row, note, alert);
  const forget = button("Forget server");
  return { choice, protocol, host, port, user, password, keyFile, keyLabel, keyRow, browse, remember, note, alert, forget };
}

function fillChoices(c: Connect): void {
  c.ui.choice.replaceChildren(el("option", { text: "New server", attrs: { value: "" } }));
  c.list.forEach((s, i) => c.ui.choice.append(el("option", { text: displayAddress(s), attrs: { value: String(i) } })));
}

/** The server the fields describe, or undefined while one of them is not valid. */
function currentServer(ui: ConnectControls): RemoteServer | undefined {
  const p = ui.protocol.value as RemoteProtocol;
  const number = Number(ui.port.value);
  const h = ui.host.value.trim();
  const u = ui.user.value.trim();
  if (h === "" || u === "" || !Number.isInteger(number) || number < 1 || number > 65535) return undefined;
  const server: RemoteServer = { protocol: p, host: h, port: number, user: u };
  const key = ui.keyFile.value.trim();
  if (p === "sftp" && key !== "") server.keyFile = ui.keyFile.value;
  return server;
}

/** The protocol's note and key-file row; typing asks the keyring once it rests, other changes ask at once. */
function refreshNote(c: Connect, typing = false): void {
  const { ui } = c;
  const sftp = ui.protocol.value === "sftp";
  ui.note.textContent = sftp
    ? "The first time you connect, Brightquill shows the server's key fingerprint to check."
    : "FTPS uses port 21 (or 990 for implicit TLS). Plain FTP is not offered, because it sends passwords unprotected.";
  ui.keyRow.hidden = !sftp;
  ui.keyLabel.hidden = !sftp;
  if (typing) c.probe.typed(currentServer(ui));
  else c.probe.changed(currentServer(ui));
}

/** "New server": empty fields for SFTP on port 22. */
function reset(c: Connect): void {
  const { ui } = c;
  c.chosen = undefined;
  ui.choice.value = "";
  ui.protocol.value = "sftp";
  ui.host.value = "";
  ui.port.value = "22";
  ui.user.value = "";
  ui.password.value = "";
  ui.keyFile.value = "";
  c.portEdited = false;
  ui.forget.hidden = true;
  refreshNote(c);
}

function chooseServer(c: Connect, s: SavedServer | undefined): void {
  if (!s) {
    reset(c);
    return;
  }
  const { ui } = c;
  c.chosen = s;
  ui.protocol.value = s.protocol;
  ui.host.value = s.host;
  ui.port.value = String(s.port);
  ui.user.value = s.user;
  ui.keyFile.value = s.keyFile ?? "";
  ui.password.value = "";
  ui.forget.hidden = false;
  refreshNote(c);
}

/** "Forget server": the backend forgets it, then the list and the fields let go of it too. */
function forgetServer(c: Connect): void {
  const server = c.chosen;
  if (!server) return;
  remoteForget(plainServer(server)).then(
    () => {
      const at = c.list.indexOf(server);
      if (at >= 0) c.list.splice(at, 1);
      c.hooks.forgotten(server);
      fillChoices(c);
      reset(c);
      c.ui.alert.textContent = forgotText;
    },
    (error: unknown) => {
      c.ui.alert.textContent = failureText(error);
    },
  );
}

function wireConnect(c: Connect): void {
  const { ui, parts } = c;
  ui.choice.addEventListener("change", () => {
    ui.alert.textContent = "";
    chooseServer(c, ui.choice.value === "" ? undefined : c.list[Number(ui.choice.value)]);
  });
  ui.protocol.addEventListener("change", () => {
    if (!c.portEdited && !c.chosen) ui.port.value = String(defaultPorts[ui.protocol.value as RemoteProtocol]);
    refreshNote(c);
  });
  ui.port.addEventListener("input", () => {
    c.portEdited = true;
  });
  for (const input of [ui.host, ui.user, ui.port]) input.addEventListener("input", () => refreshNote(c, true));
  parts.form.addEventListener("input", () => {
    ui.alert.textContent = "";
  });
  ui.browse.addEventListener("click", () => {
    void openDialog({ title: "Choose your SSH private key" }).then((path) => {
      if (typeof path === "string") {
        ui.keyFile.value = path;
        ui.alert.textContent = "";
      }
    });
  });
  ui.forget.addEventListener("click", () => forgetServer(c));
}

/** Cancel and Connect; Connect (or Enter in a field) answers the server when its fields are valid. Answers the field to focus. */
function connectButtons(c: Connect, finish: (answer: ConnectAnswer | undefined) => void): HTMLInputElement {
  const { ui, parts } = c;
  const cancel = button("Cancel");
  const connect = button("Connect", true);
  const accept = () => {
    const server = currentServer(ui);
    if (!server) {
      ui.alert.textContent = "Check the server name, port and user name.";
      return;
    }
    const answer: ConnectAnswer = { server, remember: ui.remember.box.checked };
    if (c.chosen) answer.saved = c.chosen;
    if (ui.password.value !== "") answer.password = ui.password.value;
    finish(answer);
  };
  cancel.addEventListener("click", () => finish(undefined));
  connect.addEventListener("click", accept);
  parts.form.addEventListener("submit", (event) => {
    event.preventDefault();
    accept();
  });
  parts.form.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && event.target instanceof HTMLInputElement && event.target.type !== "checkbox") {
      event.preventDefault();
      accept();
    }
  });
  parts.buttons.append(ui.forget, cancel, connect);
  return c.chosen ? ui.password : ui.host;
}

/** The server to connect to with the first login, or undefined when cancelled. */
export function openRemoteDialog(saved: SavedServer[], hooks: ConnectDialogHooks): Promise<ConnectAnswer | undefined> {
  const parts = frame("Open remote file", "remote-open");
  const ui = connectControls(parts.form);
  const probe = passwordProbe<RemoteServer>(remoteHasPassword, (remembered) => {
    ui.password.placeholder = remembered ? "Remembered" : "";
  });
  const c: Connect = { parts, ui, list: [...saved], chosen: undefined, portEdited: false, probe, hooks };
  fillChoices(c);
  wireConnect(c);
  if (c.list.length > 0) {
    ui.choice.value = "0";
    chooseServer(c, c.list[0]);
  } else {
    reset(c);
  }
  const answered = runDialog<ConnectAnswer | undefined>(parts, undefined, (finish) => connectButtons(c, finish));
  return answered.finally(() => probe.stop());
}
