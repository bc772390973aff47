// Bridge handlers of the documents commands: opening, saving and managing
// files, stamps, checksums, git and the encoding commands; the readers of
// their argument types and the writers of their records.
#pragma once

#include "bridge/command.h"
#include "documents/bulk_write.h"
#include "documents/checksum.h"
#include "documents/documents.h"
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

// One file of save_files: the keys of save_file but "recreate".
template <>
struct Reader<documents::SaveRequest> {
  static Read<documents::SaveRequest> read(const Json& value);
};

// Threads of the blocking pool that one call may use beside its own.
platform::Helpers blocking_pool_helpers(Context& context);

Json hash_digest_json(const documents::HashDigest& digest);

Reply open_file(const Args& args, Context& context);
Reply save_file(const Args& args, Context& context);
Reply save_files(const Args& args, Context& context);
Reply resolve_save_destination(const Args& args, Context& context);
Reply file_read_only(const Args& args, Context& context);
Reply clear_read_only(const Args& args, Context& context);
Reply file_content_hash(const Args& args, Context& context);
Reply file_modified_times(const Args& args, Context& context);
Reply file_tab_details(const Args& args, Context& context);
Reply rename_file(const Args& args, Context& context);
Reply recycle_file(const Args& args, Context& context);
Reply list_dir(const Args& args, Context& context);
Reply path_is_folder(const Args& args, Context& context);
Reply file_stamp(const Args& args, Context& context);
// {stamp, size, text} of what a file appended after a known size, or null.
Reply read_file_tail(const Args& args, Context& context);
Reply compute_hashes(const Args& args, Context& context);
Reply git_head_text(const Args& args, Context& context);
Reply encoded_character(const Args& args, Context& context);
Reply encode_hex_search_text(const Args& args, Context& context);
Reply encode_hex_replacement_text(const Args& args, Context& context);
Reply preview_code_page(const Args& args, Context& context);

}  // namespace bq::bridge
