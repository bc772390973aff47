// Real servers for the remote-file tests: OpenSSH sshd on 127.0.0.1 with the
// throw-away account "bqtest", and a throw-away Secret Service keyring.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, chownSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freePort, sleep, waitFor } from "./harness.mjs";

const passwordFile = "/var/tmp/brightquill-bqtest-password";

/** The account, made once per machine with a random password kept in a root-only file (the native tests share it). */
export function testAccount() {
  const user = "bqtest";
  if (spawnSync("id", [user]).status !== 0) spawnSync("useradd", ["-m", "-s", "/bin/sh", user]);
  let password = existsSync(passwordFile) ? readFileSync(passwordFile, "utf8") : "";
  if (password === "") {
    password = randomBytes(12).toString("hex");
    execFileSync("chpasswd", { input: `${user}:${password}\n` });
    writeFileSync(`${passwordFile}.new`, password, { mode: 0o600 });
    renameSync(`${passwordFile}.new`, passwordFile);
  }
  const uid = Number(execFileSync("id", ["-u", user]).toString());
  const gid = Number(execFileSync("id", ["-g", user]).toString());
  return { user, password, uid, gid, home: `/home/${user}` };
}

/** sshd in `folder`, with keys, configuration and log there; `subsystem` serves "sftp" in place of internal-sftp. */
export async function startSshd(folder, { subsystem = "internal-sftp" } = {}) {
  mkdirSync(folder, { recursive: true });
  chmodSync(folder, 0o755);
  mkdirSync("/run/sshd", { recursive: true });
  for (const type of ["ed25519", "ecdsa", "rsa"]) {
    spawnSync("ssh-keygen", ["-q", "-t", type, "-N", "", "-f", join(folder, `hk_${type}`)]);
  }
  const port = await freePort();
  writeFileSync(
    join(folder, "sshd_config"),
    [
      `ListenAddress 127.0.0.1:${port}`,
      ...["ed25519", "ecdsa", "rsa"].map((t) => `HostKey ${join(folder, `hk_${t}`)}`),
      `PidFile ${join(folder, "pid")}`,
      "UsePAM no", "PasswordAuthentication yes", "KbdInteractiveAuthentication no", "PubkeyAuthentication yes",
      "StrictModes no", "AllowUsers bqtest", "PermitRootLogin no",
      `Subsystem sftp ${subsystem}`,
      "",
    ].join("\n"),
  );
  const child = spawn("/usr/sbin/sshd", ["-D", "-f", join(folder, "sshd_config"), "-E", join(folder, "sshd.log")], { stdio: "ignore" });
  await waitFor(async () => {
    const probe = spawnSync("bash", ["-c", `exec 3<>/dev/tcp/127.0.0.1/${port}`]);
    return probe.status === 0;
  }, "sshd");
  return {
    port,
    pid: child.pid,
    log: () => readFileSync(join(folder, "sshd.log"), "utf8"),
    stop() {
      child.kill("SIGTERM");
    },
  };
}

/** vsftpd with explicit TLS and a self-signed certificate, in `folder`. */
export async function startVsftpd(folder) {
  mkdirSync(join(folder, "empty"), { recursive: true, mode: 0o555 });
  spawnSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", join(folder, "key.pem"), "-out", join(folder, "cert.pem"),
    "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
  const port = await freePort();
  const low = await freePort();
  const config = {
    listen: "YES", listen_ipv6: "NO", listen_address: "127.0.0.1", listen_port: port, anonymous_enable: "NO", local_enable: "YES",
    write_enable: "YES", chmod_enable: "YES", ssl_enable: "YES", rsa_cert_file: join(folder, "cert.pem"), rsa_private_key_file: join(folder, "key.pem"),
    force_local_logins_ssl: "YES", force_local_data_ssl: "YES", require_ssl_reuse: "YES", pasv_enable: "YES", pasv_address: "127.0.0.1",
    pasv_min_port: low, pasv_max_port: Math.min(low + 20, 65535), secure_chroot_dir: join(folder, "empty"), seccomp_sandbox: "NO",
    isolate: "NO", isolate_network: "NO", background: "NO",
  };
  writeFileSync(join(folder, "vsftpd.conf"), Object.entries(config).map(([k, v]) => `${k}=${v}`).join("\n") + "\n");
  const child = spawn("/usr/sbin/vsftpd", [join(folder, "vsftpd.conf")], { stdio: "ignore" });
  await waitFor(() => spawnSync("bash", ["-c", `exec 3<>/dev/tcp/127.0.0.1/${port}`]).status === 0, "vsftpd");
  return { port, stop: () => child.kill("SIGTERM") };
}

/** A folder of files in the account's home, owned by it. */
export function userFolder(account, name) {
  const folder = join(account.home, name);
  mkdirSync(folder, { recursive: true });
  chownSync(folder, account.uid, account.gid);
  return {
    path: folder,
    put(file, text) {
      const path = join(folder, file);
      writeFileSync(path, text);
      chownSync(path, account.uid, account.gid);
      return path;
    },
  };
}

/** gnome-keyring in a private D-Bus session; `address` goes into the editor's environment. */
export async function startKeyring(folder) {
  mkdirSync(folder, { recursive: true });
  const addressFile = join(folder, "bus-address");
  const script = `eval "$(printf testpw | gnome-keyring-daemon --unlock --components=secrets)"; echo "$DBUS_SESSION_BUS_ADDRESS" > ${addressFile}.new; mv ${addressFile}.new ${addressFile}; exec sleep 100000`;
  const child = spawn("dbus-run-session", ["--", "sh", "-c", script], {
    stdio: "ignore",
    detached: true,
    env: { PATH: process.env.PATH, HOME: folder, XDG_DATA_HOME: join(folder, "data"), XDG_RUNTIME_DIR: folder },
  });
  await waitFor(() => existsSync(addressFile), "the keyring");
  await sleep(100);
  const address = readFileSync(addressFile, "utf8").trim();
  let paused = 0;
  return {
    address,
    /** Stops the keyring's process: the bus still takes every call and nothing answers them, until resume. */
    async pause() {
      await waitFor(() => {
        const owner = spawnSync("gdbus", ["call", "--address", address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
          "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", "org.freedesktop.secrets"]).stdout.toString();
        paused = Number(/uint32 (\d+)/.exec(owner)?.[1] ?? 0);
        return paused > 0;
      }, "the keyring's process");
      process.kill(paused, "SIGSTOP");
    },
    resume() {
      if (paused > 0) process.kill(paused, "SIGCONT");
      paused = 0;
    },
    stop() {
      this.resume();
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // already gone
      }
    },
  };
}


/**
 * A scripted FTPS server for what real servers never send: it signs anyone in, refuses MLSD, and
 * answers LIST with `listing` (the raw bytes of the data connection). A self-signed certificate in `folder`.
 */
export async function startScriptedFtps(folder, listing) {
  const { createServer } = await import("node:net");
  const { TLSSocket } = await import("node:tls");
  mkdirSync(folder, { recursive: true });
  spawnSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", join(folder, "key.pem"), "-out", join(folder, "cert.pem"),
    "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
  const credentials = { key: readFileSync(join(folder, "key.pem")), cert: readFileSync(join(folder, "cert.pem")), isServer: true };
  const sockets = new Set();
  const servers = [];
  const track = (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => {});
    return socket;
  };
  const control = createServer((plain) => {
    let socket = track(plain);
    let data;
    const send = (text) => socket.write(`${text}\r\n`);
    const answer = async (line) => {
      const verb = line.split(" ")[0].toUpperCase();
      if (verb === "AUTH") {
        send("234 go ahead");
        socket.removeAllListeners("data");
        socket = track(new TLSSocket(plain, credentials));
        listen();
      } else if (["PBSZ", "PROT", "TYPE"].includes(verb)) send("200 ok");
      else if (verb === "USER") send("331 password");
      else if (verb === "PASS") send("230 in");
      else if (verb === "PWD") send('257 "/srv" is current');
      else if (verb === "CWD") send("250 ok");
      else if (verb === "PASV") {
        data = createServer((raw) => {
          const secure = track(new TLSSocket(track(raw), credentials));
          secure.on("secure", () => secure.end(listing, () => send("226 done")));
        });
        servers.push(data);
        await new Promise((resolve) => data.listen(0, "127.0.0.1", resolve));
        const port = data.address().port;
        send(`227 Entering Passive Mode (127,0,0,1,${port >> 8},${port & 255})`);
      } else if (verb === "LIST") send("150 here it comes");
      else if (verb === "QUIT") send("221 bye");
      else send("502 not here");
    };
    let buffered = "";
    const listen = () =>
      socket.on("data", (chunk) => {
        buffered += chunk.toString("latin1");
        let end;
        while ((end = buffered.indexOf("\r\n")) >= 0) {
          const line = buffered.slice(0, end);
          buffered = buffered.slice(end + 2);
          answer(line);
        }
      });
    listen();
    send("220 scripted");
  });
  await new Promise((resolve) => control.listen(0, "127.0.0.1", resolve));
  return {
    port: control.address().port,
    stop() {
      for (const server of [control, ...servers]) server.close();
      for (const socket of sockets) socket.destroy();
    },
  };
}
