/*
 * Turns a request path into a complete response: a linear search of the asset table, a Brotli
 * decompression into memory and, for HTML, a policy built from the table's hashes. serve_asset
 * drives the rest: request_key trims the path, decompress unpacks the match, then media_type_for
 * and page_policy supply the type and the policy. A path that matches nothing and data that fails
 * to decompress both end as nullopt. No result is kept, so a repeated request decompresses again.
 */
#include "bridge/assets.h"

#include <algorithm>

#include <brotli/decode.h>

#include "app/config.h"

namespace bq::bridge {
namespace {

std::string_view request_key(std::string_view path) {
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  return path;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::optional<std::string> decompress(std::span<const unsigned char> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  // Starting at NEEDS_MORE_OUTPUT lets the loop run its first round. Truncated input leaves it
  // with NEEDS_MORE_INPUT, which the success test below turns into nullopt.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t old = out.size();
    // A round adds the larger of 64 KiB and four times the input: 10,000 bytes give 65,536 and
    // 20,000 give 80,000. The output pointer is taken afterwards because resizing may move the
    // buffer.
    out.resize(old + std::max<std::size_t>(64 * 1024, compressed.size() * 4));
    std::size_t available_out = out.size() - old;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + old);
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out now counts the unused tail. Cutting it off keeps out.size() equal to the bytes
    // written, which is where the next round appends.
    out.resize(out.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

std::string_view media_type_for(std::string_view path) {
  path = request_key(path);
  if (ends_with(path, ".html")) return "text/html";
  if (ends_with(path, ".js") || ends_with(path, ".mjs")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  if (ends_with(path, ".png")) return "image/png";
  if (ends_with(path, ".ico")) return "image/vnd.microsoft.icon";
  if (ends_with(path, ".svg")) return "image/svg+xml";
  if (ends_with(path, ".wasm")) return "application/wasm";
  if (ends_with(path, ".json")) return "application/json";
  return "application/octet-stream";
}

std::string page_policy(const AssetTable& table) {
  std::string policy(app::content_security_policy);
  std::string hashes;
  for (std::string_view h : table.script_hashes) {
    hashes += ' ';
    hashes += h;
  }
  constexpr std::string_view script_src = "script-src 'self' 'wasm-unsafe-eval'";
  // Each hash carries its own leading space, so the list extends this directive in place. A policy
  // that lacks this exact text is returned with no hashes.
  if (auto at = policy.find(script_src); at != std::string::npos) policy.insert(at + script_src.size(), hashes);
  return policy;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view key = request_key(request_path);
  // Replacing the root before the lookup means "/?a=1" becomes "/" and then "/index.html", and so
  // also gets the HTML type and policy.
  if (key.empty() || key == "/") key = "/index.html";
  auto it = std::find_if(table.assets.begin(), table.assets.end(), [&](const Asset& a) { return a.path == key; });
  if (it == table.assets.end()) return std::nullopt;
  auto bytes = decompress(it->compressed);
  if (!bytes) return std::nullopt;
  ServedAsset served{std::move(*bytes), std::string(media_type_for(key)), std::nullopt};
  if (ends_with(key, ".html")) served.policy = page_policy(table);
  return served;
}

}  // namespace bq::bridge
