// Bridge messages and argument reading: any bytes give a call or an error text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/args.h"
#include "bridge/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = bq::bridge::parse_call(text);
  if (!call) return 0;
  bq::bridge::Args args(call->command, call->args);
  for (const auto& [key, _] : call->args.object.items()) {
    try {
      (void)args.optional<std::string>(key);
    } catch (const bq::bridge::ArgumentError&) {
    }
    try {
      (void)args.optional<std::uint32_t>(key);
    } catch (const bq::bridge::ArgumentError&) {
    }
    try {
      (void)args.optional<std::vector<std::uint8_t>>(key);
    } catch (const bq::bridge::ArgumentError&) {
    }
    try {
      (void)args.required<bool>(key);
    } catch (const bq::bridge::ArgumentError&) {
    }
  }
  return 0;
}
