// A small ZIP writer for test packages: each entry raw-deflated or stored,
// then the central directory and its end record.
import { deflateRawSync } from "node:zlib";

/** `entries`: [name, content (text or bytes), stored?] in order. */
export function zipArchive(entries) {
  const parts = [];
  const central = [];
  let offset = 0;
  const header = (size, signature, fields) => {
    const bytes = Buffer.alloc(size);
    bytes.writeUInt32LE(signature, 0);
    for (const [at, value, width] of fields) (width === 4 ? bytes.writeUInt32LE : bytes.writeUInt16LE).call(bytes, value, at);
    return bytes;
  };
  for (const [name, content, stored] of entries) {
    const raw = Buffer.from(content);
    const data = stored ? raw : deflateRawSync(raw);
    const method = stored ? 0 : 8;
    const n = Buffer.from(name);
    const local = header(30 + n.length, 0x04034b50, [[8, method, 2], [18, data.length, 4], [22, raw.length, 4], [26, n.length, 2]]);
    n.copy(local, 30);
    const entry = header(46 + n.length, 0x02014b50, [[10, method, 2], [20, data.length, 4], [24, raw.length, 4], [28, n.length, 2], [42, offset, 4]]);
    n.copy(entry, 46);
    parts.push(local, data);
    central.push(entry);
    offset += local.length + data.length;
  }
  const size = central.reduce((s, h) => s + h.length, 0);
  const end = header(22, 0x06054b50, [[8, central.length, 2], [10, central.length, 2], [12, size, 4], [16, offset, 4]]);
  return Buffer.concat([...parts, ...central, end]);
}
