#include "bridge/commands_documents.h"

#include "bridge/commands_files.h"
#include "bridge/encoding_reader.h"
#include "documents/file_commands.h"

namespace bq::bridge {
namespace {

using documents::Encoding;

Json optional_encoding(const std::optional<Encoding>& encoding) {
  return encoding ? Json(documents::encoding_wire_name(*encoding)) : Json(nullptr);
}

template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

template <class T, class Write>
Reply answer(std::expected<T, std::string>&& result, Write write) {
  if (!result) return std::unexpected(std::move(result.error()));
  return write(*result);
}

}  // namespace

Json opened_file_json(const documents::OpenedFile& opened) {
  Json out = Json::object();
  out["path"] = opened.path;
  out["size"] = opened.size;
  out["text"] = optional_json(opened.text);
  out["encoding"] = optional_encoding(opened.encoding);
  out["largeTextEncoding"] = optional_encoding(opened.large_text_encoding);
  out["contentHash"] = optional_json(opened.content_hash);
  out["stamp"] = opened.stamp;
  out["readOnly"] = opened.read_only;
  return out;
}

Json save_result_json(const documents::SaveResult& saved) {
  Json out = Json::object();
  out["stamp"] = saved.stamp;
  out["size"] = saved.size;
  if (saved.content_hash) out["contentHash"] = *saved.content_hash;
  return out;
}

Reply open_file(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto encoding = args.optional<Encoding>("encoding");
  return answer(documents::open_file(path, encoding), opened_file_json);
}

Reply save_file(const Args& args, Context&) {
  documents::SaveRequest request;
  request.path = args.required<Path>("path");
  request.text = args.required<std::string>("text");
  request.expected = args.optional<std::string>("expected");
  request.encoding = args.optional<Encoding>("encoding");
  request.backup = args.optional<documents::SaveBackup>("backup");
  request.expected_hash = args.optional<std::string>("expectedHash");
  request.recreate = args.optional<bool>("recreate").value_or(false);
  return answer(documents::save_file(request), save_result_json);
}

Reply resolve_save_destination(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return answer(documents::resolve_save_destination(path), [](std::string& shown) { return Json(std::move(shown)); });
}

Reply file_read_only(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return answer(documents::file_read_only(path), [](bool read_only) { return Json(read_only); });
}

Reply clear_read_only(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  return answer(documents::clear_read_only(path, expected), [](std::string& stamp) { return Json(std::move(stamp)); });
}

Reply file_content_hash(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  return answer(documents::hash_file_guarded(path, expected), [](std::string& hash) { return Json(std::move(hash)); });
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
  return answer(documents::rename_file(path, name, expected), opened_file_json);
}

Reply recycle_file(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto recycled = documents::recycle_file(path, expected);
  if (!recycled) return std::unexpected(std::move(recycled.error()));
  return Json(nullptr);
}

Reply list_dir(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return answer(documents::list_dir(path), [](const std::vector<documents::DirEntry>& entries) {
    Json out = Json::array();
    for (const auto& entry : entries) {
      Json item = Json::object();
      item["name"] = entry.name;
      item["path"] = entry.path;
      item["directory"] = entry.directory;
      out.push_back(std::move(item));
    }
    return out;
  });
}

Reply path_is_folder(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  return Json(documents::path_is_folder(path));
}

}  // namespace bq::bridge
