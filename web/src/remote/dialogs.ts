// The remote files' own dialogs: the password request and Open remote file.
// Passwords typed here are never recorded by macros: these dialogs do not go
// through the shared dialogs' macro answers.

import type { RemoteProtocol, RemoteServer } from "../documents/commands";
import { remoteForget, remoteHasPassword } from "../documents/commands";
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

/** The server to connect to with the first login, or undefined when cancelled. */
export function openRemoteDialog(saved: SavedServer[], hooks: ConnectDialogHooks): Promise<ConnectAnswer | undefined> {
  const parts = frame("Open remote file", "remote-open");
  const list = [...saved];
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
  field(parts.form, "Server", choice);
  field(parts.form, "Protocol", protocol);
  field(parts.form, "Server name or address", host);
  field(parts.form, "Port", port);
  field(parts.form, "User name", user);
  field(parts.form, "Password", password);
  const keyId = `remote-field-${++nextId}`;
  keyFile.id = keyId;
  keyRow.append(keyFile, browse);
  parts.form.append(el("label", { className: "remote-key-label", text: "Key file (optional)", attrs: { for: keyId } }), keyRow);
  parts.form.append(remember.row, note, alert);

  let portEdited = false;
  let chosen: SavedServer | undefined;
  const probe = passwordProbe<RemoteServer>(remoteHasPassword, (remembered) => {
    password.placeholder = remembered ? "Remembered" : "";
  });

  const fillChoices = () => {
    choice.replaceChildren(el("option", { text: "New server", attrs: { value: "" } }));
    list.forEach((s, i) => choice.append(el("option", { text: displayAddress(s), attrs: { value: String(i) } })));
  };
  const current = (): RemoteServer | undefined => {
    const p = protocol.value as RemoteProtocol;
    const number = Number(port.value);
    const h = host.value.trim();
    const u = user.value.trim();
    if (h === "" || u === "" || !Number.isInteger(number) || number < 1 || number > 65535) return undefined;
    const server: RemoteServer = { protocol: p, host: h, port: number, user: u };
    const key = keyFile.value.trim();
    if (p === "sftp" && key !== "") server.keyFile = keyFile.value;
    return server;
  };
  /** Typing asks the keyring once it rests; other changes ask at once. */
  const refreshNote = (typing = false) => {
    const sftp = protocol.value === "sftp";
    note.textContent = sftp
      ? "The first time you connect, Brightquill shows the server's key fingerprint to check."
      : "FTPS uses port 21 (or 990 for implicit TLS). Plain FTP is not offered, because it sends passwords unprotected.";
    keyRow.hidden = !sftp;
    (parts.form.querySelector(".remote-key-label") as HTMLElement).hidden = !sftp;
    if (typing) probe.typed(current());
    else probe.changed(current());
  };
  const forget = button("Forget server");
  const reset = () => {
    chosen = undefined;
    choice.value = "";
    protocol.value = "sftp";
    host.value = "";
    port.value = "22";
    user.value = "";
    password.value = "";
    keyFile.value = "";
    portEdited = false;
    forget.hidden = true;
    refreshNote();
  };
  const choose = (s: SavedServer | undefined) => {
    if (!s) {
      reset();
      return;
    }
    chosen = s;
    protocol.value = s.protocol;
    host.value = s.host;
    port.value = String(s.port);
    user.value = s.user;
    keyFile.value = s.keyFile ?? "";
    password.value = "";
    forget.hidden = false;
    refreshNote();
  };

  fillChoices();
  choice.addEventListener("change", () => {
    alert.textContent = "";
    choose(choice.value === "" ? undefined : list[Number(choice.value)]);
  });
  protocol.addEventListener("change", () => {
    if (!portEdited && !chosen) port.value = String(defaultPorts[protocol.value as RemoteProtocol]);
    refreshNote();
  });
  port.addEventListener("input", () => {
    portEdited = true;
  });
  for (const input of [host, user, port]) input.addEventListener("input", () => refreshNote(true));
  parts.form.addEventListener("input", () => {
    alert.textContent = "";
  });
  browse.addEventListener("click", () => {
    void openDialog({ title: "Choose your SSH private key" }).then((path) => {
      if (typeof path === "string") {
        keyFile.value = path;
        alert.textContent = "";
      }
    });
  });
  forget.addEventListener("click", () => {
    const server = chosen;
    if (!server) return;
    remoteForget(plainServer(server)).then(
      () => {
        const at = list.indexOf(server);
        if (at >= 0) list.splice(at, 1);
        hooks.forgotten(server);
        fillChoices();
        reset();
        alert.textContent = forgotText;
      },
      (error: unknown) => {
        alert.textContent = failureText(error);
      },
    );
  });

  if (list.length > 0) {
    choice.value = "0";
    choose(list[0]);
  } else {
    reset();
  }

  const answered = runDialog<ConnectAnswer | undefined>(parts, undefined, (finish) => {
    const cancel = button("Cancel");
    const connect = button("Connect", true);
    const accept = () => {
      const server = current();
      if (!server) {
        alert.textContent = "Check the server name, port and user name.";
        return;
      }
      const answer: ConnectAnswer = { server, remember: remember.box.checked };
      if (chosen) answer.saved = chosen;
      if (password.value !== "") answer.password = password.value;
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
    parts.buttons.append(forget, cancel, connect);
    return chosen ? password : host;
  });
  return answered.finally(() => probe.stop());
}
