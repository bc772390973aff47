/*
 * Turns a command line into an ordered list of file records. parse_startup_arguments walks the
 * arguments once, left to right, keeping the switches met so far, and hands paths to
 * parse_startup_path, which looks for a folder, then a file or wildcard matches, then the same
 * with a numeric suffix split off. List files send their lines through that function in its
 * literal form. A Collector gathers the results and remembers where the newest group starts.
 * Argument order matters: a checksum switch acts on later paths, while line and column switches
 * act on the group just before them.
 */
#include "app/startup_args.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <limits>

#include "app/forwarding.h"
#include "documents/encoding.h"
#include "documents/paths.h"
#include "documents/utf8.h"
#include "platform/directory.h"
#include "platform/file_system.h"

namespace bq::app {
namespace {

constexpr std::uint32_t line_limit = std::numeric_limits<std::uint32_t>::max();

// Works on ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass through unchanged
// and no locale is involved.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool all_ascii_digits(std::string_view text) {
  // std::all_of is true for an empty range, so empty text has to be refused separately; a bare
  // "-l" relies on this.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only (checked by the caller); saturates at 32 bits.
std::uint32_t saturating_value(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps value at or below 4294967295 before the next multiplication,
    // so the 64-bit sum cannot overflow however long the text is. "4294967296" passes the limit on
    // its last digit and gives 4294967295.
    if (value > line_limit) return line_limit;
  }
  return static_cast<std::uint32_t>(value);
}

// A path whose information cannot be read counts as neither folder nor file, so both tests answer
// false for it.
bool is_existing_folder(const std::string& path) {
  auto info = platform::path_info(path);
  return info && info->folder();
}

bool is_existing_file(const std::string& path) {
  auto info = platform::path_info(path);
  return info && info->regular();
}

// A path's last component and the folder before it; no component for "/" or "".
struct Split {
  std::string folder;  // "" for a bare name
  std::string name;
};

// Trailing slashes are dropped first: "/a/b//" gives folder "/a" and name "b". The view is only
// shortened, and the parts are copied out at the end.
std::optional<Split> split_last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path == "/") return std::nullopt;
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return Split{"", std::string(path)};
  std::string folder(path.substr(0, slash));
  // The only slash was the leading one, as in "/a", so the folder is the root and not the empty
  // text that marks a bare name.
  if (folder.empty()) folder = "/";
  return Split{std::move(folder), std::string(path.substr(slash + 1))};
}

// Code points with simple case folding, so that "?" stays one character.
std::vector<UChar32> folded_code_points(std::string_view text) {
  std::vector<UChar32> out;
  for (std::size_t i = 0; i < text.size();) {
    const documents::Utf8Char c = documents::decode_utf8_at(text, i);
    i += c.length;
    // An invalid byte matches no character of a name.
    const bool invalid = c.code == 0xFFFD && c.length == 1;
    // A real U+FFFD in the text takes three bytes, so the length of one above singles out bytes
    // that failed to decode. They become -1, which is no code point.
    out.push_back(invalid ? -1 : u_foldCase(static_cast<UChar32>(c.code), U_FOLD_CASE_DEFAULT));
  }
  return out;
}

// Whole-name match: "*" any run (also none), "?" one character.
bool wildcard_match(const std::vector<UChar32>& pattern, const std::vector<UChar32>& name) {
  std::size_t p = 0, n = 0;
  std::optional<std::size_t> star_p;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star_p) {
      // Mismatch after a star: let that star swallow one more character and retry the pattern from
      // just behind it.
      p = *star_p + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so what is left of the pattern may consist of stars only.
  return p == pattern.size();
}

StartupFile found_record(std::string path, bool read_only) {
  StartupFile record;
  record.path = std::move(path);
  record.read_only = read_only;
  return record;
}

StartupFile missing_record(const std::string& joined, bool read_only) {
  StartupFile record;
  // A missing path is kept for display through lossy_utf8, whereas a found file whose path is not
  // valid Unicode is dropped in parse_startup_path.
  record.path = lossy_utf8(joined);
  record.read_only = read_only;
  record.missing = true;
  return record;
}

std::optional<std::vector<std::uint8_t>> read_limited(const std::string& path) {
  auto file = platform::open_for_reading(path);
  if (!file) return std::nullopt;
  auto info = platform::file_info(*file);
  // Refuses an oversized file before reading any of it; a file of exactly the limit is accepted.
  if (!info || info->folder() || info->size > startup_list_limit) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::array<unsigned char, 64 * 1024> buffer;
  for (;;) {
    auto got = platform::read_some(*file, buffer);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    // The size is checked again while reading because the file can grow after the first check. At
    // most one buffer beyond the limit is held before giving up.
    if (bytes.size() > startup_list_limit) return std::nullopt;
  }
  return bytes;
}

// The records one command line builds, and the range the last path argument gave.
class Collector {
 public:
  std::vector<StartupFile> records;

  void append(std::vector<StartupFile> added, const std::optional<std::string>& hash) {
    // The start moves even when nothing is added. After a list file that gave no records, a
    // following "-l5" then changes nothing instead of reaching back to an earlier path's records.
    range_start_ = records.size();
    for (auto& record : added) {
      // Stamps the checksum in force now; a switch that comes later leaves these records as they
      // are.
      record.hash = hash;
      records.push_back(std::move(record));
    }
  }

  template <class F>
  void for_last_range(F&& change) {
    for (std::size_t i = range_start_; i < records.size(); ++i) change(records[i]);
  }

 private:
  std::size_t range_start_ = 0;
};

}  // namespace

std::string join_startup_path(const std::string& base, const std::string& argument) {
  if (!argument.empty() && argument.front() == '/') return argument;
  return documents::join_path(base, argument);
}

std::optional<std::uint32_t> parse_line_number(std::string_view text) {
  if (!all_ascii_digits(text)) return std::nullopt;
  std::uint32_t value = saturating_value(text);
  // Lines and columns count from 1, so zero is treated as no number at all.
  if (value == 0) return std::nullopt;
  return value;
}

std::optional<std::string> parse_hash_switch(std::string_view argument) {
  std::string lowered = ascii_lowered(argument);
  if (lowered == "/md5") return "md5";
  if (lowered == "/crc" || lowered == "/crc32") return "crc32";
  if (lowered == "/sha1") return "sha1";
  if (lowered == "/sha256") return "sha256";
  return std::nullopt;
}

std::vector<std::string> expand_wildcards(const std::string& base, const std::string& argument) {
  std::string joined = join_startup_path(base, argument);
  // An exact file wins over expansion, so a file whose own name contains "*" or "?" can still be
  // opened by that name.
  if (is_existing_file(joined)) return {joined};
  auto split = split_last_component(joined);
  if (!split || !documents::is_valid_unicode(split->name)) return {};
  // Only the last component is a pattern. Without a wildcard there the folder is not listed, and a
  // "*" in a folder name is taken literally.
  if (split->name.find_first_of("*?") == std::string::npos) return {};
  // A bare name has an empty folder, which means the current folder when listing; the results are
  // still joined to the empty folder.
  auto names = platform::folder_names(split->folder.empty() ? "." : split->folder);
  if (!names) return {};
  auto pattern = folded_code_points(split->name);
  std::vector<std::string> matches;
  for (const auto& name : *names) {
    if (!documents::is_valid_unicode(name) || !wildcard_match(pattern, folded_code_points(name))) continue;
    // Folders and other entries that are not regular files are left out even when their names
    // match.
    if (is_existing_file(documents::join_path(split->folder, name))) matches.push_back(name);
  }
  // The folder listing is not relied on for order; sorting the names makes the order of the
  // records repeatable.
  std::sort(matches.begin(), matches.end());
  std::vector<std::string> out;
  out.reserve(matches.size());
  for (const auto& name : matches) out.push_back(documents::join_path(split->folder, name));
  return out;
}

std::vector<StartupFile> parse_startup_path(const std::string& base, const std::string& argument, bool literal,
                                            bool read_only) {
  std::string joined = join_startup_path(base, argument);
  if (is_existing_folder(joined)) return {found_record(lossy_utf8(joined), read_only)};

  std::vector<std::string> candidates;
  std::optional<std::uint32_t> line, column;
  if (literal) {
    if (is_existing_file(joined)) candidates.push_back(joined);
  } else {
    candidates = expand_wildcards(base, argument);
    auto last_slash = argument.rfind('/');
    // A suffix is considered only when the whole argument found nothing, so a real file named "12"
    // inside a folder wins over a line number.
    if (candidates.empty() && last_slash != std::string::npos) {
      std::string_view last = std::string_view(argument).substr(last_slash + 1);
      // A suffix of zero is not split off: "a.txt/0" stays whole and ends as a missing record
      // unless such a file exists.
      if (all_ascii_digits(last) && saturating_value(last) != 0) {
        std::uint32_t value = saturating_value(last);
        // With the slash at index 0 the subtraction would wrap round and rfind would find the same
        // slash again, so that case is answered directly.
        auto earlier_slash = last_slash == 0 ? std::string::npos : argument.rfind('/', last_slash - 1);
        if (earlier_slash != std::string::npos) {
          auto between = std::string_view(argument).substr(earlier_slash + 1, last_slash - earlier_slash - 1);
          if (auto earlier_line = parse_line_number(between)) {
            candidates = expand_wildcards(base, argument.substr(0, earlier_slash));
            if (!candidates.empty()) {
              line = earlier_line;
              column = value;
            }
          }
        }
        if (candidates.empty()) {
          candidates = expand_wildcards(base, argument.substr(0, last_slash));
          if (!candidates.empty()) line = value;
        }
      }
    }
  }

  // The missing record keeps the full joined path, suffix included, and carries no line or column.
  if (candidates.empty()) return {missing_record(joined, read_only)};
  std::vector<StartupFile> records;
  for (auto& candidate : candidates) {
    // A base or folder can bring in bytes that are not Unicode even when the argument is valid.
    // Such files are skipped, so the result can be empty.
    if (!documents::is_valid_unicode(candidate)) continue;
    StartupFile record = found_record(std::move(candidate), read_only);
    // With wildcards, all the matches share the one line and column taken from the suffix.
    record.line = line;
    record.column = column;
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<StartupFile> read_startup_list_file(const std::string& base, const std::string& argument, bool read_only) {
  std::string joined = join_startup_path(base, argument);
  auto bytes = read_limited(joined);
  if (!bytes) return {};
  auto decoded = documents::decode_text(*bytes, std::nullopt, true);
  if (!decoded) return {};

  auto split = split_last_component(joined);
  // Entries are resolved against the folder of the list: "/lists/a.txt" resolves its relative
  // entries in "/lists".
  std::string list_folder = split ? split->folder : base;

  std::vector<StartupFile> records;
  std::string_view text = decoded->text;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = documents::trim_white_space(text.substr(0, end));
    // The last line may lack a newline; emptying the view then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    // Strips one surrounding pair of quotes. The length test keeps a lone quote from counting as
    // both ends.
    if (line.size() > 1 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    // Literal mode, so "*" and a "/12" ending are plain parts of the name here.
    auto found = parse_startup_path(list_folder, std::string(line), true, read_only);
    records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return records;
}

std::vector<StartupFile> parse_startup_arguments(const std::vector<std::string>& arguments,
                                                 const std::string& working_folder) {
  // The executable path is skipped; arguments that are not text never take part.
  std::vector<std::string_view> args;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // Filtering happens before positions are looked at, so "last argument" and "next argument"
    // below refer to the filtered list. The views point into the caller's strings.
    if (documents::is_valid_unicode(arguments[i])) args.push_back(arguments[i]);
  }

  Collector collected;
  bool literal = false;
  bool read_only = false;
  std::optional<std::string> hash;
  // Captures by reference, so each path is parsed with the switches as they stand when it is
  // reached.
  auto add_path = [&](std::string_view argument) {
    collected.append(parse_startup_path(working_folder, std::string(argument), literal, read_only), hash);
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view argument = args[i];
    // After "--" everything is a path, including "/r", "-l5" and a second "--".
    if (literal) {
      add_path(argument);
      continue;
    }
    if (argument == "--") {
      literal = true;
      continue;
    }
    // Switches are tested before paths, so a root-level path such as "/md5" can be given only
    // after "--". A later checksum switch replaces an earlier one for the paths that follow.
    if (auto algorithm = parse_hash_switch(argument)) {
      hash = std::move(algorithm);
      continue;
    }
    if (ascii_lowered(argument) == "/r") {
      read_only = true;
      // Unlike the checksum, read-only applies to the whole command line: records already
      // collected are changed here and later ones through the flag.
      for (auto& record : collected.records) record.read_only = true;
      continue;
    }
    if ((argument.starts_with("-l") || argument.starts_with("-L")) && all_ascii_digits(argument.substr(2))) {
      if (auto line = parse_line_number(argument.substr(2))) {
        collected.for_last_range([&](StartupFile& record) { record.line = line; });
        continue;
      }
    }
    if ((argument.starts_with("-c") || argument.starts_with("-C")) && all_ascii_digits(argument.substr(2))) {
      if (auto column = parse_line_number(argument.substr(2))) {
        collected.for_last_range([&](StartupFile& record) { record.column = column; });
        continue;
      }
    }
    // Search text counts only as the final argument and goes to the last record alone, not to its
    // whole group. Elsewhere a "-f..." argument falls through and is ignored.
    if (argument.starts_with("-f") && argument.size() > 2 && i + 1 == args.size()) {
      if (!collected.records.empty()) collected.records.back().find = std::string(argument.substr(2));
      continue;
    }
    if (ascii_lowered(argument) == "/f") {
      std::vector<StartupFile> listed;
      if (i + 1 < args.size()) {
        listed = read_startup_list_file(working_folder, std::string(args[i + 1]), read_only);
        // The list name is consumed here whatever it looks like, so it is never read as a switch
        // or path of its own.
        ++i;
      }
      collected.append(std::move(listed), hash);
      continue;
    }
    // Unknown dash arguments are dropped; a relative file name starting with "-" has to follow
    // "--".
    if (argument.starts_with("-")) continue;
    add_path(argument);
  }
  // Returning a member of a local object would copy it, so the move is spelled out.
  return std::move(collected.records);
}

}  // namespace bq::app
