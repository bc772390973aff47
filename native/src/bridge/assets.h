// The embedded front end: a table of Brotli-compressed files and the hashes of
// its scripts, served under the pages' content security policy.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bq::bridge {

struct Asset {
  std::string_view path;  // "/index.html", "/assets/main-Ab12Cd34.js"
  std::span<const unsigned char> compressed;
};

struct AssetTable {
  std::span<const Asset> assets;
  std::span<const std::string_view> script_hashes;  // "'sha256-<base64>'"
};

struct ServedAsset {
  std::string bytes;
  std::string media_type;
  std::optional<std::string> policy;  // the content security policy, for HTML pages
};

// Looks up a request path (query and fragment ignored) and decompresses it.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

std::string_view media_type_for(std::string_view path);

// The pages' policy with every script hash appended to script-src.
std::string page_policy(const AssetTable& table);

// The table built into the executable.
const AssetTable& embedded_assets();

}  // namespace bq::bridge
