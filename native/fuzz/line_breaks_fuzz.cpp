// The line-break scan of the line index, against a plain count. Input: an
// encoding number, two split points, then the file's bytes. Checked:
// - scanning the file in three pieces leaves the count and the waiting CR a
//   plain unit-by-unit count gives, with and without a listener;
// - the listener hears every break, in order, with the next line's start;
// - the index's line count, the line at several offsets and the start of
//   several lines agree with the plain count.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "large/line_index.h"
#include "platform/file_system.h"

namespace {

using bq::documents::Encoding;
using bq::large::LineScanState;

std::string working_folder;

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(working_folder, ignored);
}

void fail(const char* what, std::uint64_t value = 0) {
  std::fprintf(stderr, "line breaks fuzz: %s (%llu)\n", what, static_cast<unsigned long long>(value));
  std::abort();
}

// Where a waiting CR stood matters only while it waits.
bool same_state(const LineScanState& a, const LineScanState& b) {
  return a.breaks == b.breaks && a.pending_cr == b.pending_cr &&
         (!a.pending_cr || a.pending_cr_offset == b.pending_cr_offset);
}

struct Plain {
  LineScanState state;                // after the whole range
  std::vector<std::uint64_t> starts;  // the start of every line after the first, a final lone CR included
};

// Unit by unit: an LF ends a line, a CR ends one unless an LF follows it.
Plain plain_count(const std::string& bytes, std::uint64_t from, const bq::large::LineBreakCodes& codes) {
  Plain out;
  const std::uint64_t unit = codes.unit;
  auto is = [&](std::uint64_t at, const bq::documents::Bytes& code) {
    return at + unit <= bytes.size() && std::memcmp(bytes.data() + at, code.data(), unit) == 0;
  };
  for (std::uint64_t at = from; at + unit <= bytes.size(); at += unit) {
    if (is(at, codes.lf)) {
      out.starts.push_back(at + unit);
    } else if (is(at, codes.cr)) {
      if (is(at + unit, codes.lf)) continue;
      out.starts.push_back(at + unit);
      if (at + 2 * unit > bytes.size()) {
        out.state.pending_cr = true;
        out.state.pending_cr_offset = at;
      }
    }
  }
  out.state.breaks = out.starts.size() - (out.state.pending_cr ? 1 : 0);
  return out;
}

void check_scans(const bq::platform::File& file, const std::string& bytes, const bq::large::LineBreakCodes& codes,
                 std::uint64_t first_split, std::uint64_t second_split) {
  const std::uint64_t unit = codes.unit;
  const std::uint64_t size = bytes.size() - bytes.size() % unit;
  const std::uint64_t a = std::min(first_split * unit, size);
  const std::uint64_t b = std::min(a + second_split * unit, size);
  const Plain plain = plain_count(bytes, 0, codes);

  bq::large::LineScanner scanner(file, codes);
  LineScanState quiet;
  for (auto [from, to] : {std::pair{std::uint64_t(0), a}, {a, b}, {b, size}}) {
    if (!scanner.scan(from, to, quiet, {})) fail("a counting scan failed");
  }
  if (!same_state(quiet, plain.state)) fail("the counting scan disagrees with the plain count", quiet.breaks);

  LineScanState heard_state;
  std::vector<std::uint64_t> heard;
  auto listener = [&](std::uint64_t breaks, std::uint64_t line_start) {
    if (breaks != heard.size() + 1) fail("a break told out of turn", breaks);
    heard.push_back(line_start);
    return true;
  };
  for (auto [from, to] : {std::pair{std::uint64_t(0), a}, {a, b}, {b, size}}) {
    auto scanned = scanner.scan(from, to, heard_state, listener);
    if (!scanned || !*scanned) fail("a listening scan failed");
  }
  if (!same_state(heard_state, plain.state))
    fail("the listening scan disagrees with the plain count", heard_state.breaks);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (heard[i] != plain.starts[i]) fail("a line start told wrongly", i);
  }

  // A listener that stops at a break stops the scan there.
  if (!plain.starts.empty()) {
    const std::uint64_t stop = 1 + first_split % plain.starts.size();
    if (stop <= plain.state.breaks) {
      LineScanState state;
      auto scanned = scanner.scan(0, size, state, [&](std::uint64_t breaks, std::uint64_t) { return breaks != stop; });
      if (!scanned || *scanned || state.breaks != stop) fail("a stopped scan went on", stop);
    }
  }
}

void check_index(const std::string& path, const std::string& bytes, Encoding encoding,
                 const bq::large::LineBreakCodes& codes, std::uint64_t probe) {
  auto stamp = bq::documents::stamp_path(path);
  if (!stamp) fail("no stamp");
  const std::uint64_t size = bytes.size();
  const std::uint64_t first = std::min<std::uint64_t>(bq::documents::bom_length(encoding), size);
  const Plain plain = plain_count(bytes, first, codes);
  const std::uint64_t lines = plain.starts.size() + 1;

  auto line_of = [&](std::uint64_t offset) {
    std::uint64_t z = std::max(first, std::min(offset, size));
    z -= (z - first) % codes.unit;
    std::uint64_t line = 1;
    for (std::uint64_t start : plain.starts) line += start <= z ? 1 : 0;
    return line;
  };
  for (std::uint64_t offset : {std::uint64_t(0), first, probe % (size + 2), size / 2, size, size + 1}) {
    auto at = bq::large::large_text_line_at(path, *stamp, encoding, offset);
    if (!at) fail("line_at failed", offset);
    if (at->lines != lines) fail("the line count disagrees", at->lines);
    if (at->line != line_of(offset)) fail("the line at an offset disagrees", offset);
  }
  for (std::uint64_t line :
       {std::uint64_t(0), std::uint64_t(1), std::uint64_t(2), 1 + probe % lines, lines / 2, lines, lines + 1}) {
    auto start = bq::large::large_text_line_start(path, *stamp, encoding, line);
    if (!start) fail("line_start failed", line);
    const std::uint64_t target = line == 0 ? 0 : std::min(line, lines) - 1;
    const std::uint64_t expected = target == 0 ? first : plain.starts[target - 1];
    if (*start != expected) fail("the start of a line disagrees", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  if (working_folder.empty()) {
    char pattern[] = "/tmp/bq-fuzz-lines-XXXXXX";
    working_folder = ::mkdtemp(pattern);
    std::atexit(remove_folder);
  }
  // A new name each time: the index cache knows a file by its path and stamp.
  static std::uint64_t serial = 0;
  const std::string path = working_folder + "/" + std::to_string(serial++);

  const auto encoding = static_cast<Encoding>(data[0] % bq::documents::encoding_count);
  const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::ofstream(path, std::ios::binary) << bytes;
  {
    auto file = bq::platform::open_for_reading(path);
    if (!file) fail("cannot open the input file");
    const auto codes = bq::large::line_break_codes(encoding);
    check_scans(*file, bytes, codes, data[1], data[2]);
    check_index(path, bytes, encoding, codes, static_cast<std::uint64_t>(data[1]) << 8 | data[2]);
  }
  ::unlink(path.c_str());
  return 0;
}
