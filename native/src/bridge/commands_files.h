// Bridge handlers of the file commands: stamps, checksums and git, and the
// readers of their argument types.
#pragma once

#include "bridge/command.h"
#include "documents/checksum.h"
#include "documents/save_backup.h"

namespace bq::bridge {

template <>
struct Reader<documents::Algorithm> {
  static Read<documents::Algorithm> read(const Json& value);
};

// "append" or "replace"; absent or null means no backup.
template <>
struct Reader<documents::SaveBackup> {
  static Read<documents::SaveBackup> read(const Json& value);
};

Json hash_digest_json(const documents::HashDigest& digest);

Reply file_stamp(const Args& args, Context& context);
Reply compute_hashes(const Args& args, Context& context);
Reply git_head_text(const Args& args, Context& context);

}  // namespace bq::bridge
