/*
 * Answers the stamp, hash and git text commands straight from the call's Args, with readers for
 * the argument types they need. The longest path is compute_hashes: Reader<HashSource> builds a
 * variant from the source object, the optional algorithm narrows the list, std::visit picks the
 * hash function and hash_digest_json writes each digest. The handlers share no state, and an error
 * from documents becomes the call's error.
 */
#include "bridge/commands_files.h"

#include <variant>

#include "bridge/encoding_reader.h"
#include "documents/file_stamp.h"
#include "documents/git_head.h"

namespace bq::bridge {
namespace {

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

// This specialisation has to come before compute_hashes, which asks for a HashSource; C++ requires
// it to be declared before the first use that would instantiate it.
template <>
struct Reader<HashSource> {
  static Read<HashSource> read(const Json& value) {
    auto record = RecordReader::open(value, "internally tagged enum Source");
    if (!record) return std::unexpected(record.error());
    // An absent kind is reported as a missing field before the value is looked up, so read_variant
    // sees only a kind that is present.
    if (!value.contains("kind")) return std::unexpected(reason::missing_field("kind"));
    auto kind = read_variant(value["kind"], {"file", "text"});
    if (!kind) return std::unexpected(kind.error());
    // Index 0 is "file", the first name in the list, and needs just a path. Past this branch the
    // kind is "text", whose three keys are all required.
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
  // The list position becomes the enum value directly: "crc32" is index 1 and so the enumerator
  // with value 1. A new algorithm must take the same position in both.
  return static_cast<documents::Algorithm>(*index);
}

Read<documents::SaveBackup> Reader<documents::SaveBackup>::read(const Json& value) {
  auto index = read_variant(value, {"append", "replace"});
  if (!index) return std::unexpected(index.error());
  return *index == 0 ? documents::SaveBackup::Append : documents::SaveBackup::Replace;
}

Json hash_digest_json(const documents::HashDigest& digest) {
  Json out = Json::object();
  // The algorithm goes out as its name, not its number, so the page does not depend on the enum's
  // values.
  out["algorithm"] = documents::algorithm_name(digest.algorithm);
  out["value"] = digest.value;
  return out;
}

Reply file_stamp(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto stamp = documents::stamp_path(path);
  if (!stamp) return std::unexpected(stamp.error());
  return Json(*stamp);
}

Reply compute_hashes(const Args& args, Context&) {
  auto source = args.required<HashSource>("source");
  auto algorithm = args.optional<documents::Algorithm>("algorithm");
  std::vector<documents::Algorithm> algorithms(documents::all_algorithms.begin(), documents::all_algorithms.end());
  // Without an algorithm the list keeps all of them; with one it shrinks to that single entry.
  if (algorithm) algorithms = {*algorithm};

  auto digests = std::visit(
      [&](const auto& s) {
        // The test is made at compile time for each alternative, since the two structs share no
        // members and the unused branch would not compile.
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, FileSource>)
          return documents::hash_file(s.path, algorithms);
        else
          return documents::hash_text(s.text, s.encoding, s.include_bom, algorithms);
      },
      source);
  // A failure is returned before the array is started, so the page gets either the whole list or
  // an error, never part of a list.
  if (!digests) return std::unexpected(digests.error());
  Json out = Json::array();
  for (const auto& digest : *digests) out.push_back(hash_digest_json(digest));
  return out;
}

Reply git_head_text(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto encoding = args.optional<documents::Encoding>("encoding");
  auto text = documents::git_head_text(path, encoding);
  if (!text) return std::unexpected(text.error());
  // text is an expected that holds an optional. The test above handles a failed call and this one
  // a call that succeeded without a text; the double dereference below relies on both.
  if (!*text) return Json(nullptr);
  return Json(**text);
}

}  // namespace bq::bridge
