// The readers of the documents commands' argument types and the writers of
// their records; the handlers (opening, saving and managing files, stamps,
// checksums, git and the encoding commands) take the records generated in
// bridge_args_documents.h.
#pragma once

#include <string>
#include <variant>

#include "bridge/command.h"
#include "documents/bulk_write.h"
#include "documents/checksum.h"
#include "documents/documents.h"
#include "documents/save_backup.h"

namespace bq::bridge {

// What compute_hashes digests: a file, or a text in an encoding.
struct FileSource {
  std::string path;
};
struct TextSource {
  std::string text;
  documents::Encoding encoding;
  bool include_bom;
};
using HashSource = std::variant<FileSource, TextSource>;

// {"kind": "file", "path"} or {"kind": "text", "text", "encoding", "includeBom"}.
template <>
struct Reader<HashSource> {
  static Read<HashSource> read(const Json& value);
};

template <>
struct Reader<documents::Algorithm> {
  static Read<documents::Algorithm> read(const Json& value);
};

// "append" or "replace"; absent or null means no backup.
template <>
struct Reader<documents::SaveBackup> {
  static Read<documents::SaveBackup> read(const Json& value);
};

// One file of save_files: the keys of save_file but "recreate".
template <>
struct Reader<documents::SaveRequest> {
  static Read<documents::SaveRequest> read(const Json& value);
};

// Threads of the blocking pool that one call may use beside its own.
platform::Helpers blocking_pool_helpers(Context& context);

}  // namespace bq::bridge
