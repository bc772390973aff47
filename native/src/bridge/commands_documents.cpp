/*
 * Connects the page's document commands to the documents functions in both directions. The Reader
 * specialisations turn incoming JSON into typed values and stop at the first bad field. The
 * handlers receive finished argument records, call into documents and mostly pass the result to
 * answer, with a writer where the value is not its own JSON. save_files works differently: it
 * reports success or failure per file and may use further pool threads through
 * blocking_pool_helpers.
 */
#include "bridge/commands_documents.h"

#include <algorithm>
#include <thread>
#include <variant>

#include "bridge/encoding_reader.h"
#include "bridge_args_documents.h"
#include "bridge_writers.h"
#include "documents/file_commands.h"
#include "documents/file_stamp.h"
#include "documents/file_tail.h"
#include "documents/git_head.h"
#include "documents/hex_text.h"

namespace bq::bridge {

using documents::Encoding;

Read<HashSource> Reader<HashSource>::read(const Json& value) {
  auto record = RecordReader::open(value, "internally tagged enum Source");
  if (!record) return std::unexpected(record.error());
  // Testing for the key first gives an absent kind its own missing-field error, and value["kind"]
  // is then read only when it exists.
  if (!value.contains("kind")) return std::unexpected(reason::missing_field("kind"));
  auto kind = read_variant(value["kind"], {"file", "text"});
  if (!kind) return std::unexpected(kind.error());
  // The index follows the order of the names above: "file" is 0 and "text" is 1. Reordering that
  // list would swap the two forms.
  if (*kind == 0) {
    auto path = record->field<Path>("path");
    if (!path) return std::unexpected(path.error());
    return HashSource(FileSource{std::move(*path)});
  }
  auto text = record->field<std::string>("text");
  if (!text) return std::unexpected(text.error());
  auto encoding = record->field<documents::Encoding>("encoding");
  if (!encoding) return std::unexpected(encoding.error());
  auto include_bom = record->field<bool>("includeBom");
  if (!include_bom) return std::unexpected(include_bom.error());
  return HashSource(TextSource{std::move(*text), *encoding, *include_bom});
}

Read<documents::Algorithm> Reader<documents::Algorithm>::read(const Json& value) {
  auto index = read_variant(value, {"md5", "crc32", "sha1", "sha256"});
  if (!index) return std::unexpected(index.error());
  // The position is cast as it stands, so "sha1", at index 2, becomes the enumerator with value 2.
  // The names above and the values of Algorithm must stay in the same order.
  return static_cast<documents::Algorithm>(*index);
}

Read<documents::SaveBackup> Reader<documents::SaveBackup>::read(const Json& value) {
  auto index = read_variant(value, {"append", "replace"});
  if (!index) return std::unexpected(index.error());
  // The choice is spelled out instead of cast, so it depends on the order of the two names but not
  // on the enumerator values.
  return *index == 0 ? documents::SaveBackup::Append : documents::SaveBackup::Replace;
}

Reply file_stamp(FileStampArgs args, Context&) { return answer(documents::stamp_path(args.path)); }

Reply read_file_tail(ReadFileTailArgs args, Context&) {
  return answer(documents::read_appended_text(args.path, args.expected, args.offset, args.known, args.encoding),
                record_json);
}

Reply compute_hashes(ComputeHashesArgs args, Context&) {
  std::vector<documents::Algorithm> algorithms(documents::all_algorithms.begin(), documents::all_algorithms.end());
  // A given algorithm replaces the full list, so the hash functions take a list in both cases.
  if (args.algorithm) algorithms = {*args.algorithm};

  auto digests = std::visit(
      [&](const auto& s) {
        // if constexpr drops the branch that does not fit, which is needed because FileSource has
        // no text and TextSource has no path. std::visit also requires both alternatives to give
        // the same return type.
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, FileSource>)
          return documents::hash_file(s.path, algorithms);
        else return documents::hash_text(s.text, s.encoding, s.include_bom, algorithms);
      },
      args.source);
  return answer(std::move(digests), record_json);
}

Reply git_head_text(GitHeadTextArgs args, Context&) {
  // There are three outcomes: an error sentence, null when the call succeeds without a text, or
  // the text. The template argument is written out because answer cannot deduce it from the name
  // of a function template.
  return answer(documents::git_head_text(args.path, args.encoding), optional_json<std::string>);
}

Reply open_file(OpenFileArgs args, Context&) {
  return answer(documents::open_file(args.path, args.encoding), record_json);
}

Reply save_file(SaveFileArgs args, Context&) { return answer(documents::save_file(args), record_json); }

Read<documents::SaveRequest> Reader<documents::SaveRequest>::read(const Json& value) {
  auto record = RecordReader::open(value, "struct SaveRequest");
  if (!record) return std::unexpected(record.error());
  documents::SaveRequest out;
  std::string error;
  // The || chain stops at the first field that fails, so error belongs to that field and later
  // ones are not read. If text is bad, for example, expected is never tried.
  if (!take(record->field<Path>("path"), out.path, error) ||
      !take(record->field<TextToEncode>("text"), out.text, error) ||
      !take(record->optional_field<std::string>("expected"), out.expected, error) ||
      !take(record->optional_field<Encoding>("encoding"), out.encoding, error) ||
      !take(record->optional_field<documents::SaveBackup>("backup"), out.backup, error) ||
      !take(record->optional_field<std::string>("expectedHash"), out.expected_hash, error)) {
    return std::unexpected(error);
  }
  return out;
}

platform::Helpers blocking_pool_helpers(Context& context) {
  app::Runtime& runtime = context.app.runtime;
  platform::Helpers helpers;
  // hardware_concurrency may return 0 when the count is unknown. Clamping before the subtraction
  // keeps the unsigned value from wrapping and leaves one place for the calling thread: 0 gives 0
  // helpers, 4 gives 3 and 16 gives 7.
  helpers.count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
  // The lambda holds a reference to the runtime, so the runtime must outlive the helpers. The
  // callback handed over with the job ignores its string, so nothing reported there reaches the
  // caller.
  helpers.spawn = [&runtime](std::function<void()> job) { runtime.run_blocking(std::move(job), [](std::string) {}); };
  return helpers;
}

// One answer per file, in order: its SaveResult, or {error}.
Reply save_files(SaveFilesArgs args, Context& context) {
  Json out = Json::array();
  for (auto& saved : documents::save_files(args.files, blocking_pool_helpers(context))) {
    // A failed file becomes an entry of its own and the loop goes on, so one failure does not turn
    // the whole reply into an error.
    out.push_back(saved ? write_record(*saved) : Json({{"error", saved.error()}}));
  }
  return out;
}

Reply resolve_save_destination(ResolveSaveDestinationArgs args, Context&) {
  return answer(documents::resolve_save_destination(args.path));
}

Reply file_read_only(FileReadOnlyArgs args, Context&) { return answer(documents::file_read_only(args.path)); }

Reply clear_read_only(ClearReadOnlyArgs args, Context&) {
  return answer(documents::clear_read_only(args.path, args.expected));
}

Reply file_content_hash(FileContentHashArgs args, Context&) {
  return answer(documents::hash_file_guarded(args.path, args.expected));
}

Reply file_modified_times(FileModifiedTimesArgs args, Context&) {
  Json out = Json::array();
  // A missing time is written as null instead of being skipped, so the entries after it keep their
  // positions.
  for (const auto& time : documents::file_modified_times(args.paths)) out.push_back(optional_json(time));
  return out;
}

Reply file_tab_details(FileTabDetailsArgs args, Context&) {
  return answer(documents::file_tab_details(args.path), record_json);
}

Reply rename_file(RenameFileArgs args, Context&) {
  return answer(documents::rename_file(args.path, args.name, args.expected), record_json);
}

Reply recycle_file(RecycleFileArgs args, Context&) { return answer(documents::recycle_file(args.path, args.expected)); }

Reply list_dir(ListDirArgs args, Context&) { return answer(documents::list_dir(args.path), record_json); }

Reply path_is_folder(PathIsFolderArgs args, Context&) { return Json(documents::path_is_folder(args.path)); }

Reply encoded_character(EncodedCharacterArgs args, Context&) {
  EncodedCharacter out;
  // Prefix and character are encoded independently, and a failure is not reported as an error: the
  // field concerned keeps its initial value. The offset counts encoded bytes, not characters.
  if (auto prefix = documents::encode_text(args.prefix, args.encoding)) out.offset = prefix->size();
  if (auto bytes = documents::encode_hex_text(args.character, args.encoding)) out.bytes = std::move(*bytes);
  return write_record(out);
}

Reply encode_hex_search_text(EncodeHexSearchTextArgs args, Context&) {
  return answer(documents::encode_hex_search_bytes(args.text, args.encoding), bytes_to_json);
}

Reply encode_hex_replacement_text(EncodeHexReplacementTextArgs args, Context&) {
  return answer(documents::encode_hex_text(args.text, args.encoding), bytes_to_json);
}

Reply preview_code_page(PreviewCodePageArgs args, Context&) {
  // The preview is its own JSON, so the form of answer without a writer is enough.
  return answer(documents::preview_code_page(args.bytes, args.encoding));
}

}  // namespace bq::bridge
