// Builds the converter tables from the Encoding Standard's index data.
// Usage: node gen_encoding_tables.cjs <encoding-indexes.js> <output.cpp>
//
// Decoders get pointer -> code point arrays (0 for no code point). Encoders get
// a two-level map from code point to the bytes to write (0 for unmappable):
// values below 0x100 are one byte, others a lead byte and a trail byte.
"use strict";
const fs = require("fs");
const path = require("path");

const [indexFile, outFile] = process.argv.slice(2);
if (!indexFile || !outFile) {
  console.error("usage: gen_encoding_tables.cjs <encoding-indexes.js> <output.cpp>");
  process.exit(2);
}
const indexes = require(path.resolve(indexFile))["encoding-indexes"];
if (!indexes) throw new Error(`${indexFile} holds no encoding indexes`);

// gb18030 follows GB18030-2022 in the current Standard: these two-byte
// sequences moved from private-use code points to standard ones.
const gb18030Updates = [
  [0xa6d9, 0xe78d, 0xfe10], [0xa6da, 0xe78e, 0xfe12], [0xa6db, 0xe78f, 0xfe11],
  [0xa6dc, 0xe790, 0xfe13], [0xa6dd, 0xe791, 0xfe14], [0xa6de, 0xe792, 0xfe15],
  [0xa6df, 0xe793, 0xfe16], [0xa6ec, 0xe794, 0xfe17], [0xa6ed, 0xe795, 0xfe18],
  [0xa6f3, 0xe796, 0xfe19], [0xfe59, 0xe81e, 0x9fb4], [0xfe61, 0xe826, 0x9fb5],
  [0xfe66, 0xe82b, 0x9fb6], [0xfe67, 0xe82c, 0x9fb7], [0xfe6d, 0xe832, 0x9fb8],
  [0xfe7e, 0xe843, 0x9fb9], [0xfe90, 0xe854, 0x9fba], [0xfea0, 0xe864, 0x9fbb],
];
const gb18030 = indexes["gb18030"].slice();
for (const [bytes, was, now] of gb18030Updates) {
  const lead = bytes >> 8, trail = bytes & 0xff;
  const pointer = (lead - 0x81) * 190 + trail - (trail < 0x7f ? 0x40 : 0x41);
  if (gb18030[pointer] !== was && gb18030[pointer] !== now) {
    throw new Error(`gb18030 pointer ${pointer} holds ${gb18030[pointer]}, expected U+${was.toString(16)}`);
  }
  gb18030[pointer] = now;
}

function check(name, list, width) {
  for (const cp of list) {
    if (cp !== null && (cp < 0x80 || cp >= (width === 16 ? 0x10000 : 0x30000))) {
      throw new Error(`${name}: code point ${cp} does not fit the table`);
    }
  }
  return list;
}
const jis0208 = check("jis0208", indexes["jis0208"], 16);
const eucKr = check("euc-kr", indexes["euc-kr"], 16);
check("gb18030", gb18030, 16);
const big5 = check("big5", indexes["big5"], 32);
const win1251 = check("windows-1251", indexes["windows-1251"], 16);
const ranges = indexes["gb18030-ranges"];

// Encoder maps: code point -> output value, first writer wins unless forced.
function reverse() {
  const map = new Map();
  return {
    map,
    add(cp, value, force = false) {
      if (cp === null || cp === undefined) return;
      if (force || !map.has(cp)) map.set(cp, value);
    },
  };
}

const sjis = reverse();
const sjisBytes = (pointer) => {
  const lead = Math.floor(pointer / 188), trail = pointer % 188;
  return ((lead + (lead < 0x1f ? 0x81 : 0xc1)) << 8) | (trail + (trail < 0x3f ? 0x40 : 0x41));
};
jis0208.forEach((cp, pointer) => {
  if (pointer >= 8272 && pointer <= 8835) return;
  sjis.add(cp, sjisBytes(pointer));
});
sjis.add(0x80, 0x80, true);
sjis.add(0xa5, 0x5c, true);
sjis.add(0x203e, 0x7e, true);
for (let cp = 0xff61; cp <= 0xff9f; cp++) sjis.add(cp, cp - 0xff61 + 0xa1, true);
if (sjis.map.has(0xff0d)) sjis.add(0x2212, sjis.map.get(0xff0d), true);
else sjis.map.delete(0x2212);

const euc = reverse();
eucKr.forEach((cp, pointer) => euc.add(cp, ((Math.floor(pointer / 190) + 0x81) << 8) | (pointer % 190 + 0x41)));

const gbk = reverse();
gbk.add(0x20ac, 0x80, true);
gb18030.forEach((cp, pointer) => {
  if (cp === 0xe5e5) return;
  const trail = pointer % 190;
  gbk.add(cp, ((Math.floor(pointer / 190) + 0x81) << 8) | (trail + (trail < 0x3f ? 0x40 : 0x41)));
});
gbk.map.delete(0xe5e5);

const b5 = reverse();
const big5Bytes = (pointer) => {
  const trail = pointer % 157;
  return ((Math.floor(pointer / 157) + 0x81) << 8) | (trail + (trail < 0x3f ? 0x40 : 0x62));
};
const big5Last = new Set([0x2550, 0x255e, 0x2561, 0x256a, 0x5341, 0x5345]);
big5.forEach((cp, pointer) => {
  if (pointer < (0xa1 - 0x81) * 157) return;
  b5.add(cp, big5Bytes(pointer), big5Last.has(cp));
});

const w1251 = reverse();
win1251.forEach((cp, pointer) => w1251.add(cp, 0x80 + pointer));

// Output.
const out = [];
const emit = (line) => out.push(line);
function array(type, name, values) {
  emit(`extern const ${type} ${name}[${values.length}] = {`);
  for (let i = 0; i < values.length; i += 16) {
    emit("  " + values.slice(i, i + 16).map((v) => (v === null || v === undefined ? 0 : v)).join(",") + ",");
  }
  emit("};");
  emit(`extern const std::size_t ${name}_size = ${values.length};`);
}

const PAGES = 0x300;
function reverseTable(name, rev) {
  const blocks = [new Array(256).fill(0)];
  const keys = new Map([[blocks[0].join(","), 0]]);
  const pages = new Array(PAGES).fill(0);
  for (let page = 0; page < PAGES; page++) {
    const block = new Array(256).fill(0);
    let any = false;
    for (let low = 0; low < 256; low++) {
      const v = rev.map.get((page << 8) | low);
      if (v !== undefined && ((page << 8) | low) >= 0x80) {
        block[low] = v;
        any = true;
      }
    }
    if (!any) continue;
    const key = block.join(",");
    if (!keys.has(key)) {
      keys.set(key, blocks.length);
      blocks.push(block);
    }
    pages[page] = keys.get(key);
  }
  array("std::uint16_t", `${name}_pages`, pages);
  array("std::uint16_t", `${name}_blocks`, blocks.flat());
  emit(`extern const ReverseTable ${name} = {${name}_pages, ${name}_blocks};`);
}

emit("// Generated by native/tools/gen_encoding_tables.cjs from the Encoding Standard's indexes. Do not edit.");
emit('#include "documents/encoding_tables.h"');
emit("");
emit("namespace bq::documents::tables {");
array("std::uint16_t", "jis0208", jis0208);
array("std::uint16_t", "euc_kr", eucKr);
array("std::uint16_t", "gb18030", gb18030);
array("std::uint32_t", "big5", big5);
array("std::uint16_t", "windows1251", win1251);
emit(`extern const GbRange gb18030_ranges[${ranges.length}] = {`);
for (const [pointer, cp] of ranges) emit(`  {${pointer}, ${cp}},`);
emit("};");
emit(`extern const std::size_t gb18030_ranges_size = ${ranges.length};`);
reverseTable("shift_jis_encoder", sjis);
reverseTable("euc_kr_encoder", euc);
reverseTable("gbk_encoder", gbk);
reverseTable("big5_encoder", b5);
reverseTable("windows1251_encoder", w1251);
emit("}  // namespace bq::documents::tables");

const text = out.join("\n") + "\n";
fs.mkdirSync(path.dirname(outFile), { recursive: true });
// Keep the file's time when nothing changed, so nothing rebuilds.
if (!fs.existsSync(outFile) || fs.readFileSync(outFile, "utf8") !== text) fs.writeFileSync(outFile, text);
