// Bridge handlers of the document commands: opening, saving and managing
// files, and the writers of their records.
#pragma once

#include "bridge/command.h"
#include "documents/documents.h"

namespace bq::bridge {

// {path, size, text, encoding, largeTextEncoding, contentHash, stamp, readOnly}
Json opened_file_json(const documents::OpenedFile& opened);
// {stamp, size, contentHash}; contentHash is left out when there is none.
// Every command that answers a SaveResult writes it with this.
Json save_result_json(const documents::SaveResult& saved);

Reply open_file(const Args& args, Context& context);
Reply save_file(const Args& args, Context& context);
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

}  // namespace bq::bridge
