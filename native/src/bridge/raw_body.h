// Commands whose result reaches the page as a raw body (an ArrayBuffer) through
// the shell's byte route instead of as JSON.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bridge/json.h"

namespace bq::bridge {

// The commands the page calls through the byte route: "read_page", "read_theme_package".
std::span<const std::string_view> raw_body_commands();
bool is_raw_body_command(std::string_view command);

// A raw-body command's result: its bytes as a binary value, which the byte route
// sends as they are.
Json raw_body(std::vector<std::uint8_t> bytes);

// A result as it goes out as JSON: bytes become an array of numbers 0 to 255.
Json json_answer(Json result);

}  // namespace bq::bridge
