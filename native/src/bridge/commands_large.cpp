#include "bridge/commands_large.h"

#include "bridge/encoding_reader.h"
#include "bridge/raw_body.h"

namespace bq::bridge {

Json text_page_json(const large::TextPage& page) {
  Json out = Json::object();
  out["start"] = page.start;
  out["end"] = page.end;
  out["text"] = page.text;
  return out;
}

Reply read_page(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto length = args.required<std::uint64_t>("length");
  auto bytes = large::read_page(path, offset, length);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return raw_body(std::move(*bytes));
}

Reply read_text_page(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto expected = args.required<std::string>("expected");
  auto encoding = args.required<documents::Encoding>("encoding");
  auto page = large::read_text_page(path, offset, expected, encoding);
  if (!page) return std::unexpected(std::move(page.error()));
  return text_page_json(*page);
}

}  // namespace bq::bridge
