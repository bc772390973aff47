import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { invoke } from "../shell/bridge";
import { computeHashes, openFile, saveFile } from "./documents";
import { readPage, replaceHexMatches } from "./large";
import { searchWorkspace } from "./workspace";
import { runDosCommand } from "./tools";
import { startupFiles } from "../shell/startupFiles";

// A stand-in for the shell's script interface that records each call.
let calls: Array<{ command: string; args: Record<string, unknown>; json: string }>;
let reply: (command: string) => unknown;

beforeEach(() => {
  calls = [];
  reply = () => null;
  window.__BRIGHTQUILL__ = {
    invoke: async (command: string, args?: Record<string, unknown>) => {
      calls.push({ command, args: args ?? {}, json: JSON.stringify(args) });
      return reply(command);
    },
    listen: () => () => undefined,
  };
});

afterEach(() => {
  delete window.__BRIGHTQUILL__;
});

describe("document command layer", () => {
  it("leaves absent optional arguments out and keeps null where it means something", async () => {
    await openFile("/tmp/a.txt");
    await openFile("/tmp/a.txt", "shift-jis");
    await saveFile("/tmp/a.txt", "text", null);
    await saveFile("/tmp/a.txt", "text", "stamp", "utf16-le", "append", "hash", true);
    expect(calls.map((c) => c.json)).toEqual([
      '{"path":"/tmp/a.txt"}',
      '{"path":"/tmp/a.txt","encoding":"shift-jis"}',
      '{"path":"/tmp/a.txt","text":"text","expected":null}',
      '{"path":"/tmp/a.txt","text":"text","expected":"stamp","encoding":"utf16-le","backup":"append","expectedHash":"hash","recreate":true}',
    ]);
  });

  it("adds the result mode and request identifier to a search scope", async () => {
    await searchWorkspace("/w", "q", false, true, { include: "*.ts", targets: undefined, resultMode: "filesWithMatch", requestId: "req-1" });
    expect(calls[0]).toMatchObject({
      command: "search_workspace",
      json: '{"root":"/w","query":"q","regex":false,"caseSensitive":true,"scope":{"include":"*.ts","resultMode":"filesWithMatch","requestId":"req-1"}}',
    });
  });

  it("sends a preview of hex matches without a confirmed count", async () => {
    await replaceHexMatches("/f", "s", { kind: "bytes", pattern: [1, 2] }, 0, [3]);
    expect(calls[0]!.json).toBe('{"path":"/f","expected":"s","query":{"kind":"bytes","pattern":[1,2]},"start":0,"replacement":[3]}');
  });

  it("wraps read_page's ArrayBuffer as a byte array", async () => {
    reply = () => new Uint8Array([0, 255, 16]).buffer;
    const bytes = await readPage("/f", 4096, 3);
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([0, 255, 16]);
    expect(calls[0]!.args).toEqual({ path: "/f", offset: 4096, length: 3 });
  });

  it("fails with the command's plain error text", async () => {
    window.__BRIGHTQUILL__!.invoke = () => Promise.reject(new Error("Select a regular file."));
    await expect(openFile("/tmp")).rejects.toBe("Select a regular file.");
    window.__BRIGHTQUILL__!.invoke = () => Promise.reject("Command nope not found");
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });
});

describe("shell command layer", () => {
  it("handles a bare start-up path like a record with only that path", async () => {
    reply = () => [
      "/tmp/bare.txt",
      { path: "/tmp/r.txt", line: 4, column: null, readOnly: true, find: "x", hash: null },
      { path: "/tmp/m", line: null, column: null, readOnly: false, find: null, hash: "sha1", missing: true },
      42,
    ];
    expect(await startupFiles()).toEqual([
      { path: "/tmp/bare.txt", line: null, column: null, readOnly: false, find: null, hash: null, missing: false },
      { path: "/tmp/r.txt", line: 4, column: null, readOnly: true, find: "x", hash: null, missing: false },
      { path: "/tmp/m", line: null, column: null, readOnly: false, find: null, hash: "sha1", missing: true },
    ]);
  });

  it("computes all checksums without an algorithm and drops an absent working folder", async () => {
    await computeHashes({ kind: "file", path: "/f" });
    await runDosCommand("r1", { command: "ls", encoding: "utf8" });
    expect(calls.map((c) => c.json)).toEqual([
      '{"source":{"kind":"file","path":"/f"}}',
      '{"requestId":"r1","command":{"command":"ls","encoding":"utf8"}}',
    ]);
  });
});
