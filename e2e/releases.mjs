// Releases for the update tests: a per-run publisher PKI, the loopback HTTPS
// site that serves the release notes and the signed releases, copies of the
// editor that carry another version, and the copies left running.
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { root } from "./harness.mjs";

/** Makes the test certificates in `pki` (see scripts/update_pki.sh). */
export function makePki(pki) {
  const made = spawnSync(join(root, "scripts", "update_pki.sh"), [pki], { encoding: "utf8" });
  assert.equal(made.status, 0, made.stderr);
}

/** Starts the loopback site serving `folder`; answers { port, stop }. */
export async function startUpdateServer(folder, pki) {
  const server = spawn("python3", [join(root, "scripts", "update_server.py"), folder, join(pki, "tls-leaf.pem"), join(pki, "tls-leaf.key")], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const port = await new Promise((resolve, reject) => {
    server.stdout.once("data", (chunk) => resolve(Number.parseInt(String(chunk), 10)));
    server.once("exit", () => reject(new Error("the update server ended")));
  });
  return { port, stop: () => server.kill("SIGKILL") };
}

/** The environment that points a copy at the site and trusts the test publisher. */
export function updateEnv(port, pki, scenario) {
  return {
    BRIGHTQUILL_UPDATE_SITE: `https://127.0.0.1:${port}/${scenario}/`,
    BRIGHTQUILL_UPDATE_CERTIFICATE: join(pki, "publisher-ca.pem"),
    SSL_CERT_FILE: join(pki, "tls-ca.pem"),
  };
}

/** The release notes page of one release. */
export function releaseNotes(version) {
  return `<article><h2>${version}</h2><time datetime="2027-01-05">Jan 5</time><ul><li>Faster <b>search</b></li><li>Fewer bugs</li></ul></article>`;
}

// The executable's version note: sizes 12 and 64, type 1, owner "Brightquill".
const noteHeader = Buffer.concat([Buffer.from([12, 0, 0, 0, 64, 0, 0, 0, 1, 0, 0, 0]), Buffer.from("Brightquill\0")]);

/** The version note's text in `program` (bytes). */
export function versionOf(program) {
  const at = program.indexOf(noteHeader);
  assert.ok(at >= 0, "the executable has a version note");
  const text = program.subarray(at + noteHeader.length, at + noteHeader.length + 64);
  return text.subarray(0, text.indexOf(0) < 0 ? 64 : text.indexOf(0)).toString();
}

/** A copy of `program` (bytes) whose version note says `version`. */
export function withVersion(program, version) {
  const copy = Buffer.from(program);
  const at = copy.indexOf(noteHeader);
  assert.ok(at >= 0, "the executable has a version note");
  assert.equal(copy.indexOf(noteHeader, at + 1), -1, "one version note");
  copy.fill(0, at + noteHeader.length, at + noteHeader.length + 64);
  copy.write(version, at + noteHeader.length, "latin1");
  return copy;
}

/** Signs `file` into `file`.p7s as the test publisher. */
export function sign(file, pki) {
  const signed = spawnSync("openssl", ["cms", "-sign", "-binary", "-outform", "DER", "-in", file, "-out", `${file}.p7s`,
    "-signer", join(pki, "signer.pem"), "-inkey", join(pki, "signer.key")], { encoding: "utf8" });
  assert.equal(signed.status, 0, signed.stderr);
}

/** Processes whose executable is `program`, with their arguments. */
export function processesOf(program) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const exe = readlinkSync(`/proc/${entry}/exe`).replace(/ \(deleted\)$/, "");
      if (exe !== program) continue;
      const args = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0").filter(Boolean);
      found.push({ pid: Number(entry), args });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

/** Ends every copy of `program` that is running. */
export function stopAll(program) {
  for (const p of processesOf(program)) {
    try {
      process.kill(p.pid, "SIGKILL");
    } catch {
      // ended already
    }
  }
}
