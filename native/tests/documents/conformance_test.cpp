// The converter encodings against the Encoding Standard's index data: every
// pointer decodes to its code point and each encoder picks the pointer the
// Standard's encoder picks. Node's TextDecoder is a second decoding oracle.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "documents/encoding.h"
#include "documents/utf8.h"

namespace bq::documents {
namespace {

using E = Encoding;
using nlohmann::json;

// The file is read and parsed on the first call; later calls return the same object.
const json& indexes() {
  static const json data = [] {
    std::ifstream in(std::string(BQ_SOURCE_DIR) + "/../web/node_modules/text-encoding/lib/encoding-indexes.js");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // The source is a script, not JSON, so the object is cut out: from the first brace after the
    // assignment to the closing brace at the start of a line.
    std::size_t start = text.find('{', text.find("global[\"encoding-indexes\"] ="));
    std::size_t end = text.find("\n};", start);
    // end points at the line break, so end + 2 takes in the break and the brace and leaves the
    // semicolon out.
    return json::parse(text.substr(start, end + 2 - start));
  }();
  return data;
}

// Pointer -> code point, 0 for none; gb18030 with the GB18030-2022 changes of
// the current Standard.
std::vector<char32_t> index_of(const std::string& name) {
  // Zero can stand for "none" because these tables cover only what lies beyond ASCII, so U+0000 is
  // not in them.
  std::vector<char32_t> out;
  for (const json& v : indexes().at(name)) out.push_back(v.is_null() ? 0 : v.get<char32_t>());
  if (name == "gb18030") {
    const std::pair<int, char32_t> updates[] = {
        {0xA6D9, 0xFE10}, {0xA6DA, 0xFE12}, {0xA6DB, 0xFE11}, {0xA6DC, 0xFE13}, {0xA6DD, 0xFE14}, {0xA6DE, 0xFE15},
        {0xA6DF, 0xFE16}, {0xA6EC, 0xFE17}, {0xA6ED, 0xFE18}, {0xA6F3, 0xFE19}, {0xFE59, 0x9FB4}, {0xFE61, 0x9FB5},
        {0xFE66, 0x9FB6}, {0xFE67, 0x9FB7}, {0xFE6D, 0x9FB8}, {0xFE7E, 0x9FB9}, {0xFE90, 0x9FBA}, {0xFEA0, 0x9FBB}};
    for (auto [bytes, cp] : updates) {
      int lead = bytes >> 8, trail = bytes & 0xFF;
      // Turns two bytes into a pointer, 190 trail bytes to a lead. 0x7F is no trail byte, so
      // trails above it subtract one more: A6 D9 gives 37 * 190 + 152 = 7182.
      out[(lead - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 : 0x41)] = cp;
    }
  }
  return out;
}

// Each lead byte has 188 trails. Leads jump from 0x9F to 0xE0, past the single-byte katakana, and
// trails skip 0x7F. Pointer 8836 is lead 47 and trail 0, which gives F0 40.
Bytes sjis_bytes(unsigned p) {
  unsigned lead = p / 188, trail = p % 188;
  return {static_cast<std::uint8_t>(lead + (lead < 0x1F ? 0x81 : 0xC1)),
          static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41))};
}
// The 190 trails run from 0x41 to 0xFE without a gap, so no case is needed.
Bytes euc_kr_bytes(unsigned p) {
  return {static_cast<std::uint8_t>(p / 190 + 0x81), static_cast<std::uint8_t>(p % 190 + 0x41)};
}
// The reverse of the sum in index_of: 7182 is lead 37 and trail 152, which gives A6 D9.
Bytes gb_bytes(unsigned p) {
  unsigned trail = p % 190;
  return {static_cast<std::uint8_t>(p / 190 + 0x81), static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41))};
}
// The 157 trails come in two blocks, 0x40 to 0x7E and 0xA1 to 0xFE. Trail 63 is the first of the
// second block: 63 + 0x62 is 0xA1.
Bytes big5_bytes(unsigned p) {
  unsigned trail = p % 157;
  return {static_cast<std::uint8_t>(p / 157 + 0x81), static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x62))};
}

// Takes a list because some Big5 pointers stand for two code points.
std::string utf8_of(std::initializer_list<char32_t> cps) {
  std::string out;
  for (char32_t c : cps) append_utf8(out, c);
  return out;
}

// A refused input becomes nullopt, so a test can compare results and expected refusals with one
// equality.
std::optional<std::string> strict(const Bytes& bytes, E e) {
  auto d = decode_with_encoding(bytes, e, false);
  if (!d) return std::nullopt;
  return d->text;
}

struct Multibyte {
  E encoding;
  std::string index;
  Bytes (*bytes)(unsigned);
};
// Ties each encoding to its table and to the function that turns a pointer into bytes. Gbk is
// checked with the gb18030 table.
const Multibyte multibyte[] = {
    {E::ShiftJis, "jis0208", sjis_bytes},
    {E::EucKr, "euc-kr", euc_kr_bytes},
    {E::Gbk, "gb18030", gb_bytes},
    {E::Big5, "big5", big5_bytes},
};

TEST(Conformance, EveryPointerDecodesToItsCodePoint) {
  for (const auto& m : multibyte) {
    std::vector<char32_t> index = index_of(m.index);
    std::size_t mapped = 0;
    for (unsigned p = 0; p < index.size(); ++p) {
      Bytes bytes = m.bytes(p);
      // Stays empty for a pointer without a code point, so the loop also proves that the decoder
      // refuses those bytes.
      std::optional<std::string> want;
      if (index[p] != 0) want = utf8_of({index[p]});
      // The table has no entries here, but the decoder maps the range straight onto private-use
      // code points: 8836 is U+E000 and 10715 is U+E757.
      if (m.encoding == E::ShiftJis && p >= 8836 && p <= 10715) want = utf8_of({0xE000 - 8836 + p});
      // Four pointers decode to a letter and a combining mark, which a table of single code points
      // cannot hold. Pointer 1133, bytes 88 62, is U+00CA with U+0304.
      if (m.encoding == E::Big5) {
        if (p == 1133) want = utf8_of({0xCA, 0x304});
        if (p == 1135) want = utf8_of({0xCA, 0x30C});
        if (p == 1164) want = utf8_of({0xEA, 0x304});
        if (p == 1166) want = utf8_of({0xEA, 0x30C});
      }
      mapped += want.has_value();
      ASSERT_EQ(strict(bytes, m.encoding), want) << m.index << " pointer " << p;
    }
    // Guards against a table that loads nearly empty, which would let the loop pass without
    // checking much.
    EXPECT_GT(mapped, 7000u) << m.index;
  }
  std::vector<char32_t> w1251 = index_of("windows-1251");
  for (unsigned b = 0; b < 256; ++b) {
    Bytes one = {static_cast<std::uint8_t>(b)};
    // Single-byte tables start at 0x80, so ASCII is expected as itself and the rest is looked up
    // at b - 0x80.
    EXPECT_EQ(strict(one, E::Windows1251), utf8_of({b < 0x80 ? b : w1251[b - 0x80]})) << b;
  }
  std::vector<char32_t> w1252 = index_of("windows-1252");
  // Only these 32 bytes need the table; from 0xA0 on Windows-1252 is the same as Latin-1.
  for (unsigned b = 0x80; b < 0xA0; ++b) {
    Bytes one = {static_cast<std::uint8_t>(b)};
    EXPECT_EQ(strict(one, E::Windows1252), utf8_of({w1252[b - 0x80]})) << b;
  }
}

TEST(Conformance, SingleBytesAndMalformedSequences) {
  // A text of nullopt means the bytes must be refused. Several cases sit at the edges of the
  // four-byte ranges: 84 31 A4 39 is pointer 3 * 12600 + 1260 + 350 + 9 = 39419, the last of the
  // Basic Multilingual Plane, and the next sequence, 84 31 A5 30, is refused.
  struct Case {
    Bytes bytes;
    E encoding;
    std::optional<std::string> text;
  } cases[] = {
      {{0x80}, E::ShiftJis, "\u0080"},
      {{0xA1, 0xDF}, E::ShiftJis, "\uFF61\uFF9F"},
      {{0xA0}, E::ShiftJis, std::nullopt},
      {{0x81, 0x20}, E::ShiftJis, std::nullopt},
      {{0x81}, E::ShiftJis, std::nullopt},
      {{0x80}, E::Gbk, "\u20AC"},
      {{0xFF}, E::Gbk, std::nullopt},
      {{0x81, 0x30, 0x81, 0x30}, E::Gbk, "\u0080"},
      {{0x84, 0x31, 0xA4, 0x39}, E::Gbk, "\uFFFF"},
      {{0x90, 0x30, 0x81, 0x30}, E::Gbk, "\U00010000"},
      {{0xE3, 0x32, 0x9A, 0x35}, E::Gbk, "\U0010FFFF"},
      {{0xE3, 0x32, 0x9A, 0x36}, E::Gbk, std::nullopt},
      {{0x84, 0x31, 0xA5, 0x30}, E::Gbk, std::nullopt},  // pointer 39420
      {{0x81, 0x35, 0xF4, 0x37}, E::Gbk, "\uE7C7"},      // pointer 7457
      {{0x81, 0x30, 0x81}, E::Gbk, std::nullopt},
      {{0x81, 0x30, 0x20, 0x30}, E::Gbk, std::nullopt},
      {{0x80}, E::Big5, std::nullopt},
      {{0xA1, 0x7F}, E::Big5, std::nullopt},
      {{0x80}, E::EucKr, std::nullopt},
      {{0x81, 0x40}, E::EucKr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(strict(c.bytes, c.encoding), c.text) << testing::PrintToString(c.bytes);

  // Every four-byte gb18030 pointer of the BMP follows the ranges index.
  const json& ranges = indexes().at("gb18030-ranges");
  for (std::uint32_t pointer = 0; pointer <= 39419; ++pointer) {
    char32_t want;
    // This one pointer is an exception that the ranges do not give.
    if (pointer == 7457) {
      want = 0xE7C7;
    } else {
      // Finds the last range that starts at or before the pointer; the distance from that start is
      // then added to the range's first code point.
      std::size_t k = 0;
      while (k + 1 < ranges.size() && ranges[k + 1][0].get<std::uint32_t>() <= pointer) ++k;
      want = ranges[k][1].get<char32_t>() + pointer - ranges[k][0].get<std::uint32_t>();
    }
    // Splits the pointer into digits of sizes 10, 126 and 10 below the lead: 39419 becomes 3, 1,
    // 35 and 9, which gives 84 31 A4 39.
    Bytes four = {static_cast<std::uint8_t>(pointer / 12600 + 0x81),
                  static_cast<std::uint8_t>(pointer / 1260 % 10 + 0x30),
                  static_cast<std::uint8_t>(pointer / 10 % 126 + 0x81), static_cast<std::uint8_t>(pointer % 10 + 0x30)};
    ASSERT_EQ(strict(four, E::Gbk), utf8_of({want})) << pointer;
  }
}

// What the Standard's encoders write for one code point, straight from the
// index: the first pointer (the last for six Big5 code points), with the
// exclusions and special cases of each encoder.
class ExpectedEncoder {
 public:
  // Turns the table around once, from code point to pointer. Pointers that the encoder must not
  // write are skipped here, so bytes() cannot pick them.
  explicit ExpectedEncoder(E encoding) : encoding_(encoding) {
    std::string name = encoding == E::ShiftJis ? "jis0208"
                       : encoding == E::EucKr  ? "euc-kr"
                       : encoding == E::Gbk    ? "gb18030"
                       : encoding == E::Big5   ? "big5"
                                               : "windows-1251";
    std::vector<char32_t> index = index_of(name);
    for (unsigned p = 0; p < index.size(); ++p) {
      if (index[p] == 0) continue;
      // This range covers the lead bytes 0xED to 0xEF, which the decoder reads but the encoder
      // leaves alone.
      if (encoding == E::ShiftJis && p >= 8272 && p <= 8835) continue;
      // Leaves out the first 32 * 157 = 5024 pointers, so no lead byte below 0xA1 is written
      // although such bytes are decoded.
      if (encoding == E::Big5 && p < (0xA1 - 0x81) * 157) continue;
      // try_emplace keeps the first pointer met for a code point, while the assignment below it
      // overwrites and so ends with the last.
      first_.try_emplace(index[p], p);
      last_[index[p]] = p;
    }
  }

  // Returns nullopt for a code point the encoding cannot hold. The special cases stand before the
  // table lookup because they override it.
  std::optional<Bytes> bytes(char32_t c) const {
    if (c < 0x80) return Bytes{static_cast<std::uint8_t>(c)};
    switch (encoding_) {
      case E::ShiftJis:
        if (c == 0x80) return Bytes{0x80};
        // The yen sign and the overline share the bytes of the backslash and the tilde, so these
        // two do not survive a round trip.
        if (c == 0xA5) return Bytes{0x5C};
        if (c == 0x203E) return Bytes{0x7E};
        // Half-width katakana take one byte: U+FF61 is A1 and U+FF9F is DF.
        if (c >= 0xFF61 && c <= 0xFF9F) return Bytes{static_cast<std::uint8_t>(c - 0xFF61 + 0xA1)};
        // The minus sign is looked up as the full-width hyphen-minus, which gives 81 7C.
        if (c == 0x2212) c = 0xFF0D;
        if (auto p = pointer(first_, c)) return sjis_bytes(*p);
        return std::nullopt;
      case E::EucKr:
        if (auto p = pointer(first_, c)) return euc_kr_bytes(*p);
        return std::nullopt;
      case E::Gbk:
        if (c == 0xE5E5) return std::nullopt;
        // The euro is a single byte here, so it must be answered before the lookup.
        if (c == 0x20AC) return Bytes{0x80};
        // There is no four-byte form to fall back on: a character outside the two-byte table is
        // refused, even though the decoder reads four-byte sequences.
        if (auto p = pointer(first_, c)) return gb_bytes(*p);
        return std::nullopt;
      case E::Big5: {
        // U+5341, for example, takes its later pointer 5512, which is A4 51.
        bool last = c == 0x2550 || c == 0x255E || c == 0x2561 || c == 0x256A || c == 0x5341 || c == 0x5345;
        if (auto p = pointer(last ? last_ : first_, c)) return big5_bytes(*p);
        return std::nullopt;
      }
      default:
        if (auto p = pointer(first_, c)) return Bytes{static_cast<std::uint8_t>(0x80 + *p)};
        return std::nullopt;
    }
  }

 private:
  static std::optional<unsigned> pointer(const std::unordered_map<char32_t, unsigned>& map, char32_t c) {
    auto it = map.find(c);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
  E encoding_;
  // The maps differ only for code points that occur more than once, and Big5 alone reads last_.
  std::unordered_map<char32_t, unsigned> first_, last_;
};

TEST(Conformance, EncodersPickTheStandardsPointers) {
  for (E e : {E::ShiftJis, E::EucKr, E::Gbk, E::Big5, E::Windows1251}) {
    ExpectedEncoder expected(e);
    std::size_t encodable = 0;
    // Covers the first three planes, 0 to 2, unencodable characters included, so wrong acceptance
    // is caught as well as wrong bytes.
    for (char32_t c = 0; c < 0x30000; ++c) {
      // Surrogates are not characters and have no valid UTF-8 form to pass in.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string text = utf8_of({c});
      auto got = encode_text(text, e);
      auto want = expected.bytes(c);
      // Compared before the bytes, so that neither side is read when it is empty.
      ASSERT_EQ(got.has_value(), want.has_value())
          << encoding_wire_name(e) << " U+" << std::hex << static_cast<std::uint32_t>(c);
      if (!want) continue;
      ++encodable;
      ASSERT_EQ(*got, *want) << encoding_wire_name(e) << " U+" << std::hex << static_cast<std::uint32_t>(c);
    }
    // Low enough for the smallest set, Windows-1251, which can have at most 256 characters.
    EXPECT_GT(encodable, 200u) << encoding_wire_name(e);
  }
  // Spot checks of the encoder-specific rules.
  EXPECT_EQ(*encode_text("\u2212", E::ShiftJis), (Bytes{0x81, 0x7C}));
  EXPECT_EQ(*encode_text("\u00A5\u203E", E::ShiftJis), (Bytes{0x5C, 0x7E}));
  EXPECT_EQ(*encode_text("\u20AC", E::Gbk), (Bytes{0x80}));
  // U+FE10 and U+E78D form a pair: the update in index_of gives A6 D9 to the first, which leaves
  // the private-use one without a pointer.
  EXPECT_EQ(*encode_text("\uFE10", E::Gbk), (Bytes{0xA6, 0xD9}));
  EXPECT_FALSE(encode_text("\uE78D", E::Gbk));
  EXPECT_FALSE(encode_text("\uE5E5", E::Gbk));
  EXPECT_EQ(*encode_text("\u5341", E::Big5), (Bytes{0xA4, 0x51}));
}

// Where ICU departs from the Standard: its Shift_JIS swaps the controls 0x1A,
// 0x1C and 0x7F and refuses 0x80 (U+0080 in the Standard); its gb18030 reads
// a lone 0xFF as U+F8F5 (an error in the Standard).
bool icu_quirk(E e, int byte) {
  if (e == E::ShiftJis) return byte == 0x1A || byte == 0x1C || byte == 0x7F || byte == 0x80;
  if (e == E::Gbk) return byte == 0xFF;
  return false;
}

// Node's TextDecoder (ICU) agrees with the Standard for these three on every
// one- and two-byte sequence, invalid ones included, and for gb18030 on the
// four-byte sequences of the Basic Multilingual Plane. Its gb18030 follows
// GB18030-2022, as the current Standard does, so this also checks the
// updated two-byte mappings.
TEST(Conformance, NodeTextDecoderAgrees) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  // The process id keeps runs at the same time from sharing a folder.
  auto dir = std::filesystem::temp_directory_path() / ("bq-conformance-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto script = dir / "oracle.cjs";
  // The script prints one line per sequence: code points in hex joined by commas, or x when the
  // bytes are refused. The order is single bytes, pairs, then four-byte pointers, and the loops
  // below must read in that same order.
  std::ofstream(script) << R"(
const label = process.argv[2];
let td;
try { td = new TextDecoder(label, { fatal: true }); } catch { process.stdout.write("unsupported\n"); process.exit(0); }
// An ICU older than GB18030-2022 still maps A6 D9 to the private-use area.
if (label === "gb18030" && td.decode(new Uint8Array([0xa6, 0xd9])) !== "\ufe10") {
  process.stdout.write("unsupported\n");
  process.exit(0);
}
const out = [];
const one = (bytes) => {
  let s;
  try { s = [...td.decode(new Uint8Array(bytes))].map((c) => c.codePointAt(0).toString(16)).join(","); }
  catch { s = "x"; }
  out.push(s);
};
for (let a = 0x80; a < 0x100; a++) one([a]);
for (let a = 0x80; a < 0x100; a++) for (let b = 0; b < 0x100; b++) one([a, b]);
if (label === "gb18030") {
  for (let p = 0; p <= 39419; p++) {
    one([Math.floor(p / 12600) + 0x81, (Math.floor(p / 1260) % 10) + 0x30, (Math.floor(p / 10) % 126) + 0x81, (p % 10) + 0x30]);
  }
}
process.stdout.write(out.join("\n") + "\n");
)";
  const std::pair<E, const char*> labels[] = {
      {E::ShiftJis, "shift_jis"}, {E::Gbk, "gb18030"}, {E::Windows1251, "windows-1251"}};
  for (auto [e, label] : labels) {
    std::string command = "node " + script.string() + " " + label;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << label;
    // Node lacks this encoding or has the older mappings, so the label is passed over instead of
    // failing.
    if (output == "unsupported\n") {
      std::printf("node's TextDecoder has no WHATWG-conforming %s; not compared\n", label);
      continue;
    }
    std::istringstream lines(output);
    // Writes our own result in the script's format, so that whole lines can be compared.
    auto ours = [&](const Bytes& bytes) {
      auto d = decode_with_encoding(bytes, e, false);
      if (!d) return std::string("x");
      std::string s;
      // The loop has no step of its own because next_utf8 moves i past the character it reads.
      for (std::size_t i = 0; i < d->text.size();) {
        if (!s.empty()) s += ",";
        std::ostringstream hex;
        hex << std::hex << static_cast<std::uint32_t>(next_utf8(d->text, i));
        s += hex.str();
      }
      return s;
    };
    std::string line;
    std::size_t compared = 0;
    for (int a = 0x80; a < 0x100; ++a) {
      // The line is read before the quirk check: skipping a byte must still use up its line, or
      // every later comparison would be off by one.
      ASSERT_TRUE(std::getline(lines, line));
      if (icu_quirk(e, a)) continue;
      EXPECT_EQ(ours({static_cast<std::uint8_t>(a)}), line) << label << " " << a;
      ++compared;
    }
    for (int a = 0x80; a < 0x100; ++a) {
      for (int b = 0; b < 0x100; ++b) {
        ASSERT_TRUE(std::getline(lines, line));
        // The second byte matters too, since it can be a character by itself: in Shift_JIS, A1 1A
        // is a katakana followed by a control.
        if (icu_quirk(e, a) || icu_quirk(e, b)) continue;
        ASSERT_EQ(ours({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)}), line)
            << label << " " << std::hex << a << " " << b;
        ++compared;
      }
    }
    if (e == E::Gbk) {
      // The four-byte sequences of the Basic Multilingual Plane.
      for (std::uint32_t p = 0; p <= 39419; ++p) {
        ASSERT_TRUE(std::getline(lines, line));
        Bytes four = {static_cast<std::uint8_t>(p / 12600 + 0x81), static_cast<std::uint8_t>(p / 1260 % 10 + 0x30),
                      static_cast<std::uint8_t>(p / 10 % 126 + 0x81), static_cast<std::uint8_t>(p % 10 + 0x30)};
        ASSERT_EQ(ours(four), line) << "gb18030 four-byte pointer " << p;
        ++compared;
      }
    }
    // Shift_JIS loses the most to the quirks and still compares 127 single bytes and 127 * 252
    // pairs, 32131 in all.
    EXPECT_GT(compared, 30000u) << label;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bq::documents
