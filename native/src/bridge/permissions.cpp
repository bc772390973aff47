/*
 * Decides which window may call which command. The application commands and the shell services are
 * turned into one list of grants, each holding the window label patterns of its capability. That
 * list and a lookup by name are built on first use and then kept unchanged. `admit` finds the
 * command's grant and tries its patterns against the window's label; a name without a grant is
 * refused.
 */
#include "bridge/permissions.h"

#include <algorithm>
#include <unordered_map>

#include "bridge/command.h"

namespace bq::bridge {
namespace {

constexpr std::string_view editor_windows[] = {"main", "editor-*"};
constexpr std::string_view shared_windows[] = {"main", "editor-*", "whats-new"};

struct ServiceGrant {
  std::string_view name;
  Capability granted;
};

// Every shell service name, answered or only granted, from commands.schema.json.
constexpr ServiceGrant service_grants[] = {
#include "bridge_service_grants.inc"
};

// The patterns are views of string literals in the constant arrays above, so copying the views is
// enough.
Grant grant(std::string_view name, Capability granted) {
  auto windows = capability_windows(granted);
  return {std::string(name), {windows.begin(), windows.end()}};
}

std::vector<Grant> build_grants() {
  std::vector<Grant> grants;
  for (const Command& command : command_table()) grants.push_back(grant(command.name, command.granted));
  for (const ServiceGrant& service : service_grants) grants.push_back(grant(service.name, service.granted));
  return grants;
}

const std::vector<Grant>& grants() {
  static const std::vector<Grant> table = build_grants();
  return table;
}

// Keys and pointers refer into the table of `grants()`, which works because that table is never
// changed or moved after it is built. `emplace` keeps the first entry of a repeated name, so an
// application command wins over a service of the same name.
const std::unordered_map<std::string_view, const Grant*>& index() {
  static const auto map = [] {
    std::unordered_map<std::string_view, const Grant*> m;
    for (const Grant& g : grants()) m.emplace(g.command, &g);
    return m;
  }();
  return map;
}

}  // namespace

std::span<const std::string_view> capability_windows(Capability capability) {
  if (capability == Capability::Editor) return editor_windows;
  return shared_windows;
}

std::span<const Grant> resolved_grants() { return grants(); }

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    // Lets the "*" match nothing at first and remembers where to come back to. For "editor-*" and
    // "editor-2", star and mark both become 7.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" takes one more character and matching resumes after it. Above,
      // mark goes to 8, the label ends, and p equals the pattern's 8 characters. Earlier stars
      // need no retry, since the last one can absorb whatever they could.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Leftover pattern text means no match: "editor-*" accepts "editor-" but not "editor".
  return p == pattern.size();
}

bool admit(std::string_view window, std::string_view command) {
  auto it = index().find(command);
  if (it == index().end()) return false;
  const auto& windows = it->second->windows;
  return std::any_of(windows.begin(), windows.end(), [&](std::string_view p) { return label_matches(p, window); });
}

std::string refusal_text(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

namespace {
std::string permission_suffix(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}
}  // namespace

std::string allow_permission(std::string_view command) { return "allow-" + permission_suffix(command); }
std::string deny_permission(std::string_view command) { return "deny-" + permission_suffix(command); }

}  // namespace bq::bridge
