// Reading a file for a search: one read of at most 16 MiB in large blocks,
// stopped at the first block that shows the file is binary, decoded in the
// encoding the scope picks, or the reason the file is skipped. A large UTF-8
// file may instead be handed on a block of whole lines at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "documents/encoding.h"
#include "platform/directory.h"
#include "platform/temp_mapping.h"
#include "search/search_cancel.h"
#include "search/search_request.h"

namespace bq::workspace {

inline constexpr std::uint64_t max_search_file_size = 16 * 1024 * 1024;

using LegacyPaths = std::set<std::string, std::less<>>;

// One read buffer per thread of a search, kept from file to file: handing a
// large block back after every file makes the allocator return memory to the
// system and take it again, which stalls every other thread (mapping and
// unmapping take the process' memory map lock that every page fault needs).
// The block grown past 256 KiB for a large file hands its pages back to the
// system after the file and keeps its addresses for the next large file.
class ReadBuffer {
 public:
  // The calling thread's own, kept from search to search.
  static ReadBuffer& of_this_thread();
  unsigned char* data() { return in_large_ ? large_.data() : bytes_.get(); }
  std::size_t capacity() const { return capacity_; }
  // At least `size` bytes, keeping the first `keep`.
  void reserve(std::size_t size, std::size_t keep);
  // Gives back the memory of a buffer grown for a large file.
  void shrink();
  // A second block of kept_size bytes for reading a file's start again while
  // the buffer holds a later part of it; its addresses are kept and its
  // pages handed back by release_scratch().
  unsigned char* scratch();
  void release_scratch();

  static constexpr std::size_t kept_size = 256 * 1024;

 private:
  std::unique_ptr<unsigned char[]> bytes_;  // up to kept_size
  platform::PrivateMemory large_;           // beyond it
  bool in_large_ = false;                   // the data lie in `large_`
  platform::PrivateMemory scratch_;
  std::size_t capacity_ = 0;
};

// A decoded file: its text lies in the read buffer when the bytes are the
// text already, else in `owned`.
struct SearchText {
  std::string owned;
  std::string_view borrowed;  // in the read buffer; empty when owned
  bool in_buffer = false;
  bool undecoded = false;
  bool streamed = false;  // every line went to the hints' `lines`; no text is kept
  documents::Encoding encoding = documents::Encoding::Utf8;
  std::string_view text() const { return in_buffer ? borrowed : std::string_view(owned); }
};

// Why a file was not read: the skipped-file reason, empty when the read was
// interrupted.
struct Unread {
  std::string reason;
};

// Takes a run of whole lines of a file, with the number of lines before it;
// answers false when it needs no more lines.
using LinesSink = std::function<bool(std::string_view run, std::uint64_t lines_before)>;

// What the search tells the read of one file.
struct ReadHints {
  const platform::Folder* folder = nullptr;  // the file's folder, kept open by the walk
  const std::string* name = nullptr;         // its name there
  // Asked with bytes of the file: false when no text they decode to, in any
  // encoding that keeps ASCII bytes as they are, can hold a match. A file
  // without such bytes is not decoded (its SearchText is then `undecoded`,
  // with no text).
  const std::function<bool(std::string_view)>* may_match = nullptr;
  // The same for the bytes of a UTF-16 file with its byte-order mark, in the
  // byte order given (true: little-endian); the texts it looks for are at
  // most `utf16_overlap` bytes long.
  const std::function<bool(std::string_view, bool)>* may_match_utf16 = nullptr;
  std::size_t utf16_overlap = 0;
  // The encoding of a file without a match is reported (it is listed), so
  // it must be known.
  bool encoding_needed = false;
  // Given the whole lines of a UTF-8 file larger than 256 KiB, block by
  // block and in order, so that the file is matched without being held
  // whole; the file is still read to its end, which may show it is binary.
  // The SearchText is then `streamed`. A file that turns out not to be UTF-8
  // on the way is read whole as if this were not given.
  const LinesSink* lines = nullptr;
};

// Reads and decodes a file the walk found as `kind`; a special file is never
// opened. `interrupted` is asked between blocks. With a folder in the hints
// the file is opened by its name within it.
std::expected<SearchText, Unread> read_search_text(const std::string& path, platform::EntryKind kind,
                                                   const SearchScope& scope, const LegacyPaths& legacy,
                                                   const std::function<bool()>& interrupted, ReadBuffer& buffer,
                                                   const ReadHints& hints = {});

// The text of a file in the encoding the scope picks for it, or nothing when
// its bytes are not text.
std::optional<documents::DecodedText> decode_search_text(documents::ByteView bytes, const SearchScope& scope,
                                                         const std::optional<std::string>& key,
                                                         const LegacyPaths& legacy);

// display_path with its error dropped.
std::optional<std::string> into_display_path(std::string path);

// Why a file cannot be searched: "no access", "too large: {size} MB, the limit
// is 16 MB", "empty" or "binary or unknown encoding".
std::string skipped_file_reason(const std::string& path);

}  // namespace bq::workspace
