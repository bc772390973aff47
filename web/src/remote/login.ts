// withLogin: runs a remote command and answers its structured errors by asking
// the user (trust a new key or certificate, a password or passphrase) and
// running it again, at most six times in a row.

import type { RemoteLogin, RemoteServer } from "../backend/remote";
import { confirmDialog, showMessageDialog } from "../frame/api";
import { untrustedCertificateText } from "../shell/platformWords";
import { passwordDialog } from "./dialogs";
import { remoteFailure, serverKey } from "./servers";

const attempts = 6;

/** The codes this loop answers by asking the user; any other passes on to the caller. */
const answeredCodes = new Set(["host-key-unknown", "host-key-changed", "certificate-untrusted", "certificate-changed", "password-needed", "sign-in-failed"]);

/** Passwords typed without "remember", for later operations of this window. */
const windowPasswords = new Map<string, string>();

export function forgetWindowPassword(server: RemoteServer): void {
  windowPasswords.delete(serverKey(server));
}

export interface FirstLogin {
  password?: string;
  remember?: boolean;
}

/** The operation's result, or undefined when the user cancelled or the attempts ran out. */
export async function withLogin<T>(
  server: RemoteServer,
  operation: (login: RemoteLogin) => Promise<T>,
  first?: FirstLogin,
): Promise<T | undefined> {
  const key = serverKey(server);
  const host = server.host.trim();
  const login: RemoteLogin = { server };
  const password = first?.password ?? windowPasswords.get(key);
  if (password !== undefined) login.password = password;
  if (first?.remember !== undefined) login.remember = first.remember;
  for (let attempt = 0; attempt < attempts; attempt++) {
    try {
      const result = await operation(login);
      if (login.password !== undefined && !login.remember) windowPasswords.set(key, login.password);
      else windowPasswords.delete(key);
      return result;
    } catch (error) {
      const failure = remoteFailure(error);
      if (!failure || !answeredCodes.has(failure.code)) throw error;
      // No attempt is left to use an answer: the action ends without asking.
      if (attempt === attempts - 1) return undefined;
      switch (failure.code) {
        case "host-key-unknown": {
          const trusted = await confirmDialog(
            `This is the first connection to ${host}. Make sure its key fingerprint is the one your server shows, then trust it:\n\n${failure.detail}\n\nTrust this server?`,
            "New server",
          );
          if (!trusted) return undefined;
          login.trustKey = failure.detail;
          break;
        }
        case "host-key-changed":
          await showMessageDialog(
            `${host} answered with a different key than before:\n\n${failure.detail}\n\nThat can mean someone is listening in, so Brightquill did not connect. If the server was reinstalled or its key was changed on purpose, use Forget in Open remote file and connect again.`,
            "Server key changed",
          );
          return undefined;
        case "certificate-untrusted": {
          const trusted = await confirmDialog(
            `${untrustedCertificateText(host)}\n\nSHA-256 ${failure.detail}\n\nTrust this certificate?`,
            "Untrusted certificate",
          );
          if (!trusted) return undefined;
          login.trustKey = failure.detail;
          break;
        }
        case "certificate-changed":
          await showMessageDialog(
            `${host} answered with a different certificate than the one you trusted:\n\nSHA-256 ${failure.detail}\n\nThat can mean someone is listening in, so Brightquill did not connect. If the server's certificate was replaced on purpose, use Forget in Open remote file and connect again.`,
            "Server certificate changed",
          );
          return undefined;
        case "password-needed":
        case "sign-in-failed": {
          windowPasswords.delete(key);
          const rejected = failure.code === "sign-in-failed";
          if (rejected && attempt > 0 && login.password === undefined) return undefined;
          const answer = await passwordDialog({
            user: server.user.trim(),
            host,
            passphrase: failure.detail === "passphrase" || (!rejected && server.keyFile !== undefined),
            rejected,
          });
          if (!answer) return undefined;
          login.password = answer.password;
          login.remember = answer.remember;
          break;
        }
        default:
          throw error;
      }
    }
  }
  return undefined;
}
