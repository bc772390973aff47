import { describe, expect, it } from "vitest";
import {
  childPath,
  encodedSize,
  displayAddress,
  parentPath,
  readSavedServers,
  remoteFailure,
  serverKey,
  sizeText,
  withSavedServer,
  type SavedServer,
} from "./servers";

const server = (host: string, extra: Partial<SavedServer> = {}): SavedServer => ({
  protocol: "sftp",
  host,
  port: 22,
  user: "ann",
  ...extra,
});

describe("saved servers", () => {
  it("drops entries that are not valid servers and an empty key file", () => {
    const text = JSON.stringify([
      server("a", { keyFile: "" }),
      { protocol: "ftp", host: "b", port: 21, user: "u" },
      server("c", { port: 0 }),
      server("d", { port: 22.5 }),
      { protocol: "ftps", host: "e", port: 990, user: 3 },
      "text",
      server("f", { folder: "/srv" }),
    ]);
    expect(readSavedServers(text)).toEqual([server("a"), server("f", { folder: "/srv" })]);
    expect(readSavedServers("not json")).toEqual([]);
  });

  it("keeps the newest first, one entry per server key, at most 50", () => {
    let list: SavedServer[] = [];
    for (let n = 0; n < 51; n++) list = withSavedServer(list, server(`host-${n}`), "");
    expect(list).toHaveLength(50);
    expect(list[0]!.host).toBe("host-50");
    expect(list.some((s) => s.host === "host-0")).toBe(false);
    list = withSavedServer(list, server(" HOST-3 ", { user: " ann" }), "/x");
    expect(list).toHaveLength(50);
    expect(list[0]).toMatchObject({ host: " HOST-3 ", folder: "/x" });
    expect(list.filter((s) => serverKey(s) === "sftp://ann@host-3:22")).toHaveLength(1);
  });
});

describe("addresses and texts", () => {
  it("shows the port only when it is not the protocol's", () => {
    expect(displayAddress(server("h"), "/srv/a.txt")).toBe("sftp://ann@h/srv/a.txt");
    expect(displayAddress(server("h", { port: 2222 }), "docs")).toBe("sftp://ann@h:2222/docs");
    expect(displayAddress({ protocol: "ftps", host: "h", port: 21, user: "u" })).toBe("ftps://u@h");
  });

  it("reads structured errors up to the first colon", () => {
    expect(remoteFailure("brightquill-remote:host-key-unknown:SHA256:ab:cd")).toEqual({ code: "host-key-unknown", detail: "SHA256:ab:cd" });
    expect(remoteFailure("Could not connect")).toBeUndefined();
    expect(remoteFailure(new Error("brightquill-remote:sign-in-failed:ann"))).toEqual({ code: "sign-in-failed", detail: "ann" });
  });

  it("formats sizes and paths", () => {
    expect([null, 0, 1023, 1024, 1536, 1024 * 1024, 5.25 * 1024 * 1024].map(sizeText)).toEqual([
      "", "0 bytes", "1023 bytes", "1.0 KB", "1.5 KB", "1.0 MB", "5.3 MB",
    ]);
    expect(parentPath("/home/ann")).toBe("/home");
    expect(parentPath("/home")).toBe("/");
    expect(childPath("/", "etc")).toBe("/etc");
    expect(childPath("/home", "ann")).toBe("/home/ann");
  });
});

describe("saved sizes", () => {
  it("counts the encoded bytes with the byte-order mark", () => {
    const text = "aé😀";
    expect(encodedSize(text, "utf8")).toBe(7);
    expect(encodedSize(text, "utf8-bom")).toBe(10);
    expect(encodedSize(text, "utf16-le")).toBe(10);
    expect(encodedSize(text, "utf16-be-no-bom")).toBe(8);
    expect(encodedSize(text, "utf32-le")).toBe(16);
    expect(encodedSize(text, "latin1")).toBe(3);
  });
});
