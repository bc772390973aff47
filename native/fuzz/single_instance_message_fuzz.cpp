// The single-instance channel's message as the running copy reads it: the
// input's first byte picks the size of the pieces the rest arrives in, the
// frame is taken as the channel takes it, and a whole message is decoded into
// the later launch's working folder and arguments. Checked: a frame is never
// read past the size its header announces, the message gives its frame back,
// decoded texts are UTF-8, and a valid message of the current kind round-trips.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/forwarding.h"
#include "documents/utf8.h"
#include "platform/single_instance.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "single instance message fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16 * 7;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string received;
  std::size_t at = 0;
  for (;;) {
    auto frame = bq::platform::channel_frame_size(received);
    if (!frame) {
      check(received.size() >= 8, "a frame refused before its header");
      return 0;
    }
    check(received.size() <= *frame, "read past the frame");
    if (received.size() == *frame && received.size() >= 8) break;
    if (at >= input.size()) return 0;  // the sender stopped early
    std::size_t take = std::min({piece, *frame - received.size(), input.size() - at});
    received.append(input.substr(at, take));
    at += take;
  }
  auto message = bq::platform::channel_frame_message(received);
  check(bq::platform::channel_frame(message) == received, "a message that does not give its frame back");

  auto forwarded = bq::app::decode_forwarding(message.kind, message.data);
  if (message.kind != bq::app::forward_kind && message.kind != bq::app::legacy_forward_kind) {
    check(!forwarded, "a message of another kind was read");
    return 0;
  }
  check(forwarded.has_value(), "a message of a known kind was not read");
  check(bq::documents::is_utf8(forwarded->working_folder), "a working folder that is not UTF-8");
  for (const auto& argument : forwarded->arguments)
    check(bq::documents::is_utf8(argument), "an argument that is not UTF-8");
  if (message.kind == bq::app::forward_kind && bq::documents::is_utf8(message.data)) {
    check(bq::app::encode_forwarding(forwarded->working_folder, forwarded->arguments) == message.data,
          "a message that does not round-trip");
  }
  return 0;
}
