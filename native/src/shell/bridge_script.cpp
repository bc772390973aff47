/*
 * Builds the page script by copying the template text and putting JSON values in place of its
 * named placeholders. The label and key arrive already encoded, while the command list, route and
 * header name are encoded here.
 */
#include "shell/bridge_script.h"

#include <utility>

#include "bridge/bridge_script_text.h"
#include "bridge/json.h"
#include "bridge/raw_body.h"

namespace bq::shell {

std::string bridge_script(std::string_view label_json, std::string_view key_json) {
  std::string script(bridge::bridge_script_text());
  bridge::Json raw_body = bridge::Json::array();
  for (std::string_view command : bridge::raw_body_commands()) raw_body.push_back(command);
  // The origin ends in "/" and the route path begins with one, so substr(1) drops the second.
  std::string route = bridge::Json(std::string(page_origin) + std::string(byte_route_path.substr(1))).dump();
  std::string header = bridge::Json(page_key_header).dump();
  std::string raw_json = raw_body.dump();
  for (auto [name, value] : {std::pair<std::string_view, std::string_view>{"__LABEL__", label_json},
                             std::pair<std::string_view, std::string_view>{"__KEY__", key_json},
                             std::pair<std::string_view, std::string_view>{"__RAW_BODY__", raw_json},
                             std::pair<std::string_view, std::string_view>{"__ROUTE__", route},
                             std::pair<std::string_view, std::string_view>{"__KEY_HEADER__", header}}) {
    // Replaces the first occurrence only. Each placeholder must be in the text, since replace
    // throws std::out_of_range when find returns npos.
    script.replace(script.find(name), name.size(), value);
  }
  return script;
}

}  // namespace bq::shell
