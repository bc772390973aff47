#include "bridge/commands_documents.h"

#include <algorithm>
#include <thread>
#include <variant>

#include "bridge/encoding_reader.h"
#include "bridge/search_readers.h"
#include "bridge_writers.h"
#include "documents/file_commands.h"
#include "documents/file_stamp.h"
#include "documents/file_tail.h"
#include "documents/git_head.h"
#include "documents/hex_text.h"

namespace bq::bridge {
namespace {

using documents::Encoding;

struct FileSource {
  std::string path;
};
struct TextSource {
  std::string text;
  documents::Encoding encoding;
  bool include_bom;
};
using HashSource = std::variant<FileSource, TextSource>;

}  // namespace

template <>
struct Reader<HashSource> {
  static Read<HashSource> read(const Json& value) {
    auto record = RecordReader::open(value, "internally tagged enum Source");
    if (!record) return std::unexpected(record.error());
    if (!value.contains("kind")) return std::unexpected(reason::missing_field("kind"));
    auto kind = read_variant(value["kind"], {"file", "text"});
    if (!kind) return std::unexpected(kind.error());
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
};

Read<documents::Algorithm> Reader<documents::Algorithm>::read(const Json& value) {
  auto index = read_variant(value, {"md5", "crc32", "sha1", "sha256"});
  if (!index) return std::unexpected(index.error());
  return static_cast<documents::Algorithm>(*index);
}

Read<documents::SaveBackup> Reader<documents::SaveBackup>::read(const Json& value) {
  auto index = read_variant(value, {"append", "replace"});
  if (!index) return std::unexpected(index.error());
  return *index == 0 ? documents::SaveBackup::Append : documents::SaveBackup::Replace;
}

Json hash_digest_json(const documents::HashDigest& digest) {
  Json out = Json::object();
  out["algorithm"] = documents::algorithm_name(digest.algorithm);
  out["value"] = digest.value;
  return out;
}

Reply file_stamp(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return answer(documents::stamp_path(path));
}

Reply read_file_tail(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto offset = args.required<std::uint64_t>("offset");
  auto known = args.required<std::string>("known");
  auto encoding = args.required<Encoding>("encoding");
  return answer(documents::read_appended_text(path, expected, offset, known, encoding), record_json);
}

Reply compute_hashes(const Args& args, Context&) {
  auto source = args.required<HashSource>("source");
  auto algorithm = args.optional<documents::Algorithm>("algorithm");
  std::vector<documents::Algorithm> algorithms(documents::all_algorithms.begin(), documents::all_algorithms.end());
  if (algorithm) algorithms = {*algorithm};

  auto digests = std::visit(
      [&](const auto& s) {
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, FileSource>)
          return documents::hash_file(s.path, algorithms);
        else return documents::hash_text(s.text, s.encoding, s.include_bom, algorithms);
      },
      source);
  return answer(std::move(digests), [](const std::vector<documents::HashDigest>& found) {
    Json out = Json::array();
    for (const auto& digest : found) out.push_back(hash_digest_json(digest));
    return out;
  });
}

Reply git_head_text(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto encoding = args.optional<documents::Encoding>("encoding");
  return answer(documents::git_head_text(path, encoding), optional_json<std::string>);
}

Reply open_file(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto encoding = args.optional<Encoding>("encoding");
  return answer(documents::open_file(path, encoding), record_json);
}

Reply save_file(const Args& args, Context&) {
  documents::SaveRequest request;
  request.path = args.required<Path>("path");
  request.text = args.required<TextToEncode>("text");
  request.expected = args.optional<std::string>("expected");
  request.encoding = args.optional<Encoding>("encoding");
  request.backup = args.optional<documents::SaveBackup>("backup");
  request.expected_hash = args.optional<std::string>("expectedHash");
  request.recreate = args.optional<bool>("recreate").value_or(false);
  return answer(documents::save_file(request), record_json);
}

Read<documents::SaveRequest> Reader<documents::SaveRequest>::read(const Json& value) {
  auto record = RecordReader::open(value, "struct SaveRequest");
  if (!record) return std::unexpected(record.error());
  documents::SaveRequest out;
  std::string error;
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
  helpers.count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
  helpers.spawn = [&runtime](std::function<void()> job) { runtime.run_blocking(std::move(job), [](std::string) {}); };
  return helpers;
}

// One answer per file, in order: its SaveResult, or {error}.
Reply save_files(const Args& args, Context& context) {
  auto requests = args.required<std::vector<documents::SaveRequest>>("files");
  Json out = Json::array();
  for (auto& saved : documents::save_files(requests, blocking_pool_helpers(context))) {
    out.push_back(saved ? write_record(*saved) : Json({{"error", saved.error()}}));
  }
  return out;
}

Reply resolve_save_destination(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return answer(documents::resolve_save_destination(path));
}

Reply file_read_only(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return answer(documents::file_read_only(path));
}

Reply clear_read_only(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  return answer(documents::clear_read_only(path, expected));
}

Reply file_content_hash(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  return answer(documents::hash_file_guarded(path, expected));
}

Reply file_modified_times(const Args& args, Context&) {
  auto paths = args.required<std::vector<Path>>("paths");
  Json out = Json::array();
  for (const auto& time : documents::file_modified_times(paths)) out.push_back(optional_json(time));
  return out;
}

Reply file_tab_details(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return answer(documents::file_tab_details(path), [](const documents::TabDetails& details) {
    Json out = Json::object();
    out["size"] = details.size;
    out["created"] = details.created;
    out["modified"] = details.modified;
    return out;
  });
}

Reply rename_file(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto name = args.required<std::string>("name");
  auto expected = args.required<std::string>("expected");
  return answer(documents::rename_file(path, name, expected), record_json);
}

Reply recycle_file(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  return answer(documents::recycle_file(path, expected));
}

Reply list_dir(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return answer(documents::list_dir(path), [](const std::vector<documents::DirEntry>& entries) {
    Json out = Json::array();
    for (const auto& entry : entries) out.push_back(write_record(entry));
    return out;
  });
}

Reply path_is_folder(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return Json(documents::path_is_folder(path));
}

Reply encoded_character(const Args& args, Context&) {
  auto prefix = args.required<std::string>("prefix");
  auto character = args.required<std::string>("character");
  auto encoding = args.required<Encoding>("encoding");
  Json out = Json::object();
  auto encoded_prefix = documents::encode_text(prefix, encoding);
  out["offset"] = encoded_prefix ? Json(encoded_prefix->size()) : Json(nullptr);
  auto bytes = documents::encode_hex_text(character, encoding);
  out["bytes"] = bytes ? bytes_to_json(*bytes) : Json(nullptr);
  return out;
}

Reply encode_hex_search_text(const Args& args, Context&) {
  auto text = args.required<std::string>("text");
  auto encoding = args.required<Encoding>("encoding");
  return answer(documents::encode_hex_search_bytes(text, encoding), bytes_to_json);
}

Reply encode_hex_replacement_text(const Args& args, Context&) {
  auto text = args.required<std::string>("text");
  auto encoding = args.required<Encoding>("encoding");
  return answer(documents::encode_hex_text(text, encoding), bytes_to_json);
}

Reply preview_code_page(const Args& args, Context&) {
  auto bytes = args.required<std::vector<std::uint8_t>>("bytes");
  auto encoding = args.required<Encoding>("encoding");
  return answer(documents::preview_code_page(bytes, encoding));
}

}  // namespace bq::bridge
