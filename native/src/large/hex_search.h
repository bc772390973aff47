// Searches of the hex view and of plain large-text find: a byte pattern in a
// file of any size, read in small windows; an ASCII regular expression in a
// file of up to 16 MiB, matched inside the stretches of bytes below 0x80; and
// Replace All of either kind, written through the safe write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "documents/save_backup.h"
#include "platform/file_system.h"
#include "search/literal_scan.h"
#include "search/search_pattern.h"

namespace bq::large {

// ---- Byte patterns -------------------------------------------------------------

inline constexpr std::size_t max_byte_pattern = 256;
inline constexpr std::uint64_t byte_search_window = 65'536;  // candidate positions per read

inline constexpr const char* pattern_length_text = "Enter 1–256 bytes to find.";
inline constexpr const char* search_changed_text = "File changed on disk. Reopen it before searching.";
inline constexpr const char* search_changed_during_text = "File changed during the search. Reopen it before searching.";

struct ByteMatch {
  std::uint64_t offset = 0;
  bool wrapped = false;  // found only after passing the end (forward) or the start (backward)
  friend bool operator==(const ByteMatch&, const ByteMatch&) = default;
};

// The next (or previous) occurrence of `pattern` (1 to 256 bytes) from
// `cursor`, wrapping once, in the file at `path` as it was at `expected`.
// With `text_encoding`, only occurrences on a character start of that
// encoding count (after its byte-order mark, aligned to its code unit).
std::expected<std::optional<ByteMatch>, std::string> find_bytes(const std::string& path,
                                                                const documents::FileStamp& expected,
                                                                std::span<const std::uint8_t> pattern,
                                                                std::uint64_t cursor, bool backwards, bool inclusive,
                                                                std::optional<documents::Encoding> text_encoding);

// The search itself over an open file of `size` bytes; errors are system
// error texts (or "failed to fill whole buffer" when the file ends early).
std::expected<std::optional<ByteMatch>, std::string> find_byte_pattern(
    const platform::File& file, std::uint64_t size, std::span<const std::uint8_t> pattern, std::uint64_t cursor,
    bool backwards, bool inclusive, std::optional<documents::Encoding> text_encoding);

// ---- ASCII regular expressions ---------------------------------------------------

inline constexpr std::size_t max_ascii_regex = 1024;
inline constexpr std::size_t ascii_regex_size_limit = 1'048'576;
inline constexpr std::uint64_t max_hex_file_size = 16'777'216;
inline constexpr std::size_t max_match_bytes = 256;
inline constexpr std::size_t max_backward_refinements = 4096;

inline constexpr const char* ascii_regex_text = "Enter a regular expression of up to 1,024 ASCII characters.";
inline constexpr const char* ascii_regex_file_text = "ASCII regex search supports files up to 16 MiB.";

// A byte-mode expression (Unicode off, ASCII classes, 1 MiB program limit).
class AsciiRegex {
 public:
  const workspace::SearchPattern& pattern() const { return pattern_; }
  // Holds ^, $, \A or \z: a stretch's ends behave unlike the bytes around
  // it, so the whole buffer cannot be searched for candidates.
  bool anchored() const { return anchored_; }
  // Texts one of which every match holds (empty when none is known).
  const workspace::LiteralScan& literals() const { return literals_; }

 private:
  friend std::expected<AsciiRegex, std::string> build_ascii_regex(std::string_view pattern);
  AsciiRegex(workspace::SearchPattern pattern, bool anchored, workspace::LiteralScan literals)
      : pattern_(std::move(pattern)), anchored_(anchored), literals_(std::move(literals)) {}
  workspace::SearchPattern pattern_;
  bool anchored_;
  workspace::LiteralScan literals_;
};

std::expected<AsciiRegex, std::string> build_ascii_regex(std::string_view pattern);

struct AsciiRegexMatch {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::optional<std::vector<std::uint8_t>> bytes;  // the matched bytes, up to 256 of them
  bool wrapped = false;
  friend bool operator==(const AsciiRegexMatch&, const AsciiRegexMatch&) = default;
};

// How stretches are searched forward. `Candidates` goes straight to the
// stretches that hold one of the expression's required texts when it has
// any; otherwise, for an unanchored expression, it finds a match of the whole
// buffer first and confirms it in its stretch; `EachRun` searches every
// stretch by itself. Backward searches go stretch by stretch. All give the
// same answers.
enum class RunSearch { Candidates, EachRun };

std::expected<std::optional<AsciiRegexMatch>, std::string> find_ascii_regex(const std::string& path,
                                                                            const documents::FileStamp& expected,
                                                                            std::string_view query,
                                                                            std::uint64_t cursor, bool backwards,
                                                                            bool inclusive);

// The size of the reads of a search in a file. Tests pass small ones so that
// short texts cross every border; the answers do not change with them.
inline constexpr std::size_t hex_regex_read_block = 262'144;
struct HexBlocks {
  std::size_t read = hex_regex_read_block;
};

// The search over an open file of `size` bytes (at most 16 MiB), read in
// blocks of whole runs in either direction. A file found shorter or longer than
// `size` fails with "File changed during the search. Reopen it before
// searching."; a read error with its text.
std::expected<std::optional<AsciiRegexMatch>, std::string> find_ascii_regex_in_file(
    const platform::File& file, std::uint64_t size, const AsciiRegex& regex, std::uint64_t cursor, bool backwards,
    bool inclusive, RunSearch how = RunSearch::Candidates, const HexBlocks& blocks = {});

std::optional<AsciiRegexMatch> find_ascii_regex_match(std::span<const std::uint8_t> bytes, const AsciiRegex& regex,
                                                      std::uint64_t cursor, bool backwards, bool inclusive,
                                                      RunSearch how = RunSearch::Candidates);

// The last non-empty match of `run` that starts before `limit`, refined
// towards later starts at most 4,096 times; (start, end) within the run.
std::optional<workspace::MatchSpan> last_regex_match_before(const AsciiRegex& regex, std::string_view run,
                                                            std::size_t limit);

// ---- Replace All -----------------------------------------------------------------

inline constexpr std::size_t max_hex_replacement = 256;

struct HexReplaceQuery {
  struct AsciiRegex {
    std::string query;
  };
  struct Bytes {
    std::vector<std::uint8_t> pattern;
  };
  std::variant<AsciiRegex, Bytes> kind;
};

struct HexReplaceResult {
  documents::FileStamp stamp;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  bool changed = false;
};

struct ReplacementPlan {
  std::vector<std::uint8_t> content;
  std::uint64_t count = 0;
};

// Without `confirmed_count` a preview that writes nothing; with it, the same
// computation written through the safe write when the count is still the same.
std::expected<HexReplaceResult, std::string> replace_hex_matches(const std::string& path,
                                                                 const documents::FileStamp& expected,
                                                                 const HexReplaceQuery& query, std::uint64_t start,
                                                                 std::span<const std::uint8_t> replacement,
                                                                 std::optional<std::uint64_t> confirmed_count,
                                                                 std::optional<documents::SaveBackup> backup);

// Non-overlapping occurrences from `start`, left to right.
std::expected<ReplacementPlan, std::string> plan_byte_replacements(std::span<const std::uint8_t> file,
                                                                   std::uint64_t start,
                                                                   std::span<const std::uint8_t> pattern,
                                                                   std::span<const std::uint8_t> replacement);

// Non-empty matches inside the stretches below 0x80, from `start`; the
// replacement goes in as it is (no group expansion).
std::expected<ReplacementPlan, std::string> plan_regex_replacements(std::span<const std::uint8_t> file,
                                                                    std::uint64_t start, const AsciiRegex& regex,
                                                                    std::span<const std::uint8_t> replacement,
                                                                    RunSearch how = RunSearch::Candidates);

}  // namespace bq::large
