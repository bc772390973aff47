/*
 * Downloads the release page, pulls release articles out of its HTML with regular expressions and
 * keeps those newer than the running version. check_releases collects the body, validates it as
 * UTF-8 and hands it to parse_release_notes, which cleans each list item through
 * clean_release_text. Validation has to come before parsing, because the pattern matcher skips its
 * own UTF-8 check. Versions are compared as four-number keys and sorted newest first, and
 * check_for_update puts a result with a newer release into the shared Updates state.
 */
#include "updates/release_check.h"

#include <algorithm>
#include <memory>
#include <mutex>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "documents/utf8.h"
#include "updates/https.h"

namespace bq::updates {
namespace {

// A fixed pattern: Unicode white space and word boundaries, compiled once.
class Pattern {
 public:
  // The source is compiled in UTF mode. The match limit bounds the backtracking of one match, so a
  // page that fits a pattern badly ends in an error code instead of a very long search.
  explicit Pattern(std::string_view source) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), PCRE2_UTF | PCRE2_UCP, &error,
                          &offset, nullptr);
    match_context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(match_context_, 10'000'000);
  }
  ~Pattern() {
    pcre2_match_context_free(match_context_);
    pcre2_code_free(code_);
  }
  // The destructor frees both raw handles, so a copy would free them twice.
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Each match from left to right: the whole match and its groups as
  // offsets into `text` (npos for a group that did not take part).
  template <class Each>
  void for_each(std::string_view text, Each&& each) const {
    // Match data is made for each call, so a callback can start another for_each, as the article,
    // item and tag patterns do, without overwriting these offsets.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> hold(data, pcre2_match_data_free);
    PCRE2_SIZE start = 0;
    while (start <= text.size()) {
      // PCRE2_NO_UTF_CHECK makes valid UTF-8 a precondition of `text`; with malformed bytes the
      // behaviour is undefined.
      int found = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, PCRE2_NO_UTF_CHECK,
                              data, match_context_);
      // Negative covers both "no match" and errors such as the match limit; either way the walk
      // ends quietly and the matches already delivered stand.
      if (found < 0) return;
      PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
      std::vector<std::string_view> groups;
      // `found` is one more than the highest group that matched, so unset groups after it are
      // missing from the vector rather than empty.
      for (int i = 0; i < found; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET) groups.emplace_back();
        else groups.push_back(text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
      }
      each(ovector[0], ovector[1], groups);
      if (ovector[1] == ovector[0]) {
        // An empty match moves on by one character.
        if (ovector[1] >= text.size()) return;
        // Stepping past the continuation bytes (10xxxxxx) keeps `start` on a character boundary,
        // which UTF matching requires. Without the step an empty match would be found again
        // forever.
        start = ovector[1] + 1;
        while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
      } else {
        start = ovector[1];
      }
    }
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_context* match_context_ = nullptr;
};

// Groups are the heading text, the datetime value and what follows the first </time> up to the
// nearest </article>. The heading excludes "<", so an article with markup inside its h2 is not
// matched.
const Pattern& article_regex() {
  static const Pattern pattern(
      R"re((?s)<article\b[^>]*>\s*<h2\b[^>]*>([^<]+)</h2>\s*<time\b[^>]*\bdatetime="([^"]*)"[^>]*>.*?</time>(.*?)</article>)re");
  return pattern;
}
const Pattern& item_regex() {
  static const Pattern pattern(R"((?s)<li\b[^>]*>(.*?)</li>)");
  return pattern;
}
const Pattern& tag_regex() {
  static const Pattern pattern(R"(<[^>]*>)");
  return pattern;
}
const Pattern& entity_regex() {
  static const Pattern pattern(R"(&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);)");
  return pattern;
}

using documents::is_white_space;
using documents::trim_white_space;

// Decimal digits only, and empty text is refused. The range test runs after each digit, so `value`
// cannot overflow 64 bits: 4294967295 is accepted and 4294967296 is not.
std::optional<std::uint32_t> parse_number(std::string_view text, bool allow_plus) {
  if (allow_plus && !text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

struct NamedEntity {
  std::string_view name;
  char32_t character;
};
constexpr NamedEntity named_entities[] = {
    {"lt", U'<'},       {"gt", U'>'},      {"amp", U'&'},     {"quot", U'"'},    {"apos", U'\''},
    {"nbsp", U' '},     {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"times", 0xD7},
    {"hellip", 0x2026}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"larr", 0x2190},  {"rarr", 0x2192},
};

// Takes the text between "&" and ";". Digits are not checked again because entity_regex has
// matched them: "#x41" gives 4 * 16 + 1 = 65, "A". Named entities are compared with case, so "LT"
// is unknown.
std::optional<char32_t> entity_character(std::string_view body) {
  if (body.starts_with('#')) {
    bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    std::string_view digits = body.substr(hex ? 2 : 1);
    std::uint64_t value = 0;
    for (char c : digits) {
      unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                              : static_cast<unsigned>(c - 'A' + 10);
      value = value * (hex ? 16 : 10) + digit;
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // Surrogates and values above U+10FFFF are not characters and have no valid UTF-8 form.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
  }
  for (const auto& entity : named_entities) {
    if (entity.name == body) return entity.character;
  }
  return std::nullopt;
}

}  // namespace

std::optional<VersionKey> parse_version(std::string_view text) {
  text = trim_white_space(text);
  std::string_view core = text;
  std::string_view build = "0";
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    core = text.substr(0, plus);
    build = text.substr(plus + 1);
  }
  VersionKey key{};
  std::size_t part = 0;
  std::size_t start = 0;
  while (true) {
    auto dot = core.find('.', start);
    std::string_view piece = core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Tested before the write below, so a fourth dotted part cannot land in key[3], which is kept
    // for the build.
    if (part >= 3) return std::nullopt;
    auto number = parse_number(piece, false);
    if (!number) return std::nullopt;
    key[part++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (part != 3) return std::nullopt;
  auto number = parse_number(build, true);
  if (!number) return std::nullopt;
  key[3] = *number;
  return key;
}

// The order of the passes matters: tags go before entities are decoded, so "&lt;b&gt;" survives as
// the visible text "<b>". Decoding happens once, turning "&amp;lt;" into "&lt;". A removed tag
// leaves no space, so "a<br>b" becomes "ab".
std::string clean_release_text(std::string_view inner) {
  std::string untagged;
  std::size_t last = 0;
  tag_regex().for_each(inner, [&](std::size_t from, std::size_t to, const std::vector<std::string_view>&) {
    untagged.append(inner.substr(last, from - last));
    last = to;
  });
  untagged.append(inner.substr(last));

  std::string decoded;
  last = 0;
  std::string_view view = untagged;
  entity_regex().for_each(view, [&](std::size_t from, std::size_t to, const std::vector<std::string_view>& groups) {
    decoded.append(view.substr(last, from - last));
    if (auto character = entity_character(groups[1])) documents::append_utf8(decoded, *character);
    else decoded.append(view.substr(from, to - from));
    last = to;
  });
  decoded.append(view.substr(last));

  std::string out;
  std::string_view text = decoded;
  std::size_t at = 0;
  std::size_t word_start = 0;
  // Appends the word from word_start to `end`, with a space before all but the first. An empty
  // word adds nothing, so runs of white space shrink to one space and none is left at either end.
  auto flush = [&](std::size_t end) {
    if (end > word_start) {
      if (!out.empty()) out += ' ';
      out.append(text.substr(word_start, end - word_start));
    }
  };
  while (at < text.size()) {
    std::size_t here = at;
    char32_t c = documents::next_utf8(text, at);
    if (is_white_space(c)) {
      flush(here);
      word_start = at;
    }
  }
  // The last word has no white space after it to trigger a flush inside the loop.
  flush(text.size());
  return out;
}

std::vector<std::string> next_release_item(std::string_view body) {
  std::vector<std::string> items;
  item_regex().for_each(body, [&](std::size_t, std::size_t, const std::vector<std::string_view>& groups) {
    std::string item = clean_release_text(groups[1]);
    if (!item.empty()) items.push_back(std::move(item));
  });
  return items;
}

std::vector<ReleaseNote> parse_release_notes(std::string_view page) {
  std::vector<ReleaseNote> notes;
  article_regex().for_each(page, [&](std::size_t, std::size_t, const std::vector<std::string_view>& groups) {
    // Articles with another kind of heading are dropped, which lets check_releases parse the
    // stored version again.
    if (!parse_version(groups[1])) return;
    notes.push_back(
        ReleaseNote{std::string(trim_white_space(groups[1])), std::string(groups[2]), next_release_item(groups[3])});
  });
  return notes;
}

std::expected<UpdateInfo, std::string> check_releases(const UpdateSettings& settings, const CheckLimits& limits) {
  std::string host = host_of(settings.site);
  std::string body;
  HttpsHandlers handlers;
  // The size is tested before the append, so `body` never holds more than body_cap bytes.
  handlers.on_data = [&](std::span<const char> bytes) -> std::optional<std::string> {
    if (body.size() + bytes.size() > limits.body_cap) return "the list is larger than 4 MiB";
    body.append(bytes.data(), bytes.size());
    return std::nullopt;
  };
  HttpsLimits http;
  http.total_ms = limits.total_ms;
  // The page name is joined on directly, so settings.site has to end with a slash.
  auto fetched = https_get(settings.site + "whats-new.html", "Brightquill/" + settings.version, http, handlers);
  if (!fetched) {
    const auto& failure = fetched.error();
    // A timeout after the response has begun falls through to the "Could not read" message, since
    // the host did answer.
    if (failure.timed_out && !failure.after_response) {
      return std::unexpected(host + " didn't answer within 30 seconds. Try again later.");
    }
    if (!failure.after_response) return std::unexpected("Could not reach " + host + ": " + failure.description);
    return std::unexpected("Could not read " + host + "'s list of releases: " + failure.description);
  }
  if (auto invalid = documents::validate_utf8(body)) {
    return std::unexpected("Could not read " + host + "'s list of releases: " + documents::utf8_error_text(*invalid));
  }

  UpdateInfo info;
  info.current = settings.version;
  auto current = parse_version(info.current);
  // A running version that cannot be parsed is not an error: the result has no notes and no latest
  // release.
  if (!current) return info;
  struct Keyed {
    VersionKey key;
    ReleaseNote note;
  };
  std::vector<Keyed> newer;
  for (auto& note : parse_release_notes(body)) {
    auto key = parse_version(note.version);
    // Keys compare number by number from the left, so {1, 10, 0, 0} is newer than {1, 9, 5, 0}.
    // Equal versions are left out.
    if (key && *key > *current) newer.push_back({*key, std::move(note)});
  }
  // Stable, so articles with the same version keep their page order.
  std::stable_sort(newer.begin(), newer.end(), [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
  for (auto& keyed : newer) info.notes.push_back(std::move(keyed.note));
  if (!info.notes.empty()) info.latest = info.notes.front().version;
  return info;
}

std::expected<UpdateInfo, std::string> check_for_update(Updates& updates, const UpdateSettings& settings,
                                                        std::string theme, const CheckLimits& limits) {
  auto info = check_releases(settings, limits);
  if (!info) return info;
  if (info->latest) {
    // `info` is copied because it is also returned. When no newer release was found this block is
    // skipped and an earlier stored result stays in place.
    WhatsNew stored{*info, std::move(theme)};
    if (!updates.checked.with([&](std::optional<WhatsNew>& slot) { slot = std::move(stored); })) {
      return std::unexpected(poisoned_lock_text);
    }
  }
  return info;
}

}  // namespace bq::updates
