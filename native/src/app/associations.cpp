/*
 * Ties file extensions to the editor by writing two text files of the user: the editor's own
 * desktop entry and mimeapps.list. The entry is also the record of the chosen extensions. A
 * registration reads them back from it, compares their content types with those of the new list to
 * learn which to drop, and only then rewrites the entry and after it mimeapps.list. The entry is
 * written anew, or just loses its association keys when no extension is wanted; mimeapps.list is
 * edited line by line, so that other programs keep their lines. The first failure ends the
 * registration with its text.
 */
#include "app/associations.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/forwarding.h"
#include "documents/paths.h"
#include "documents/safe_write.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/process_control.h"

namespace bq::app {
namespace {

constexpr std::string_view entry_group = "Desktop Entry";
constexpr std::string_view added_group = "Added Associations";
constexpr std::string_view removed_group = "Removed Associations";
constexpr std::uint64_t text_file_limit = 16u * 1024 * 1024;

// Spelled out as ASCII ranges, so the locale has no say and every byte of a multi-byte UTF-8
// character is refused.
bool is_extension_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string_view trim_front(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// A carriage return is dropped at the end only, which lets a line ending in CR LF read like one
// ending in LF.
std::string_view trim_back(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view trim_ascii(std::string_view text) { return trim_back(trim_front(text)); }

// "[Name]" gives Name.
std::optional<std::string_view> group_header(std::string_view line) {
  line = trim_ascii(line);
  // The size test must come first, since front and back need a non-empty text.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

// Both members are views into the line that was parsed, so they are valid only while that line
// lives unchanged.
struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> key_line(std::string_view line) {
  std::string_view trimmed = trim_ascii(line);
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  // Only the first "=" separates: "a=b=c" gives the key "a" and the value "b=c".
  auto equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyLine{trim_ascii(trimmed.substr(0, equals)), trim_ascii(trimmed.substr(equals + 1))};
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines. join_lines ends
// every line with a newline, so a text without a final one gains it on the way back.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

// A key file's list value: items end at an unescaped ";" and lose the white
// space around them, but never the second half of an escape pair.
std::vector<std::string> split_list(std::string_view value) {
  std::vector<std::string> items;
  std::string item;
  std::size_t escaped_end = 0;  // the end of the item's last escape pair
  auto finish = [&] {
    std::string_view text(item);
    // Trailing white space goes, but not back beyond the last escape pair. In an item of "x", a
    // backslash and two spaces, the pair ends at 3 and the trimmed text at 2, so 3 wins and the
    // escaped space stays.
    std::size_t end = std::max(escaped_end, trim_back(text).size());
    std::string_view trimmed = trim_front(text.substr(0, end));
    // Empty items vanish, so "a;;b;" gives just "a" and "b".
    if (!trimmed.empty()) items.emplace_back(trimmed);
    item.clear();
    escaped_end = 0;
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      // An escape pair stays as it is; a final lone backslash escapes nothing.
      if (i + 1 < value.size()) {
        item += value[i];
        // Taking the second character here keeps an escaped ";" from ending the item.
        item += value[++i];
        escaped_end = item.size();
      }
    } else if (value[i] == ';') {
      finish();
    } else {
      item += value[i];
    }
  }
  // The last item may lack its ";". After a closing ";" this call finds nothing to add.
  finish();
  return items;
}

// Every item gets a ";", the last one too. Escape pairs were never decoded by split_list, so they
// go back as they were.
std::string join_list(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += item + ";";
  return out;
}

template <class Range>
std::string join_list(const Range& items) {
  // The call with a vector picks the plain overload above, which is preferred to the template, so
  // this does not call itself.
  return join_list(std::vector<std::string>(items.begin(), items.end()));
}

// The whole file, or none when it does not exist; other failures are texts.
std::expected<std::optional<std::string>, std::string> read_text_file(const std::string& path) {
  auto file = platform::open_for_reading(path);
  if (!file) {
    // A missing file is an ordinary state here, so callers can tell it from one that cannot be
    // read.
    if (file.error().kind() == platform::ErrorKind::NotFound) return std::optional<std::string>();
    return std::unexpected(platform::os_error_text(file.error()));
  }
  std::string text;
  std::array<unsigned char, 64 * 1024> buffer;
  for (;;) {
    auto got = platform::read_some(*file, buffer);
    if (!got) return std::unexpected(platform::os_error_text(got.error()));
    if (*got == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), *got);
    // Tested after each piece, so the text exceeds the limit by at most one buffer before the read
    // is given up.
    if (text.size() > text_file_limit)
      return std::unexpected(platform::SystemError::of(platform::ErrorKind::TooLarge).text());
  }
  return std::optional<std::string>(std::move(text));
}

// Replaces the file through a temporary sibling; a linked file's target is replaced.
std::expected<void, std::string> write_text_file(const std::string& path, const std::string& text) {
  std::string target = path;
  if (auto info = platform::link_info(path); info && info->link()) {
    // If the link cannot be resolved, the path itself is written.
    if (auto resolved = platform::canonical_path(path)) target = *resolved;
  }
  auto written = documents::write_file_guarded(
      target, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), std::nullopt, std::nullopt);
  if (!written) return std::unexpected(written.error());
  return {};
}

struct UserFiles {
  std::string applications;  // folder
  std::string entry;         // our desktop entry
  std::string config;        // folder
  std::string mimeapps;
};

std::optional<UserFiles> user_files() {
  auto applications = platform::user_applications_folder();
  auto config = platform::user_config_folder();
  if (!applications || !config) return std::nullopt;
  UserFiles files;
  files.applications = *applications;
  // The file name is the same id that is listed in mimeapps.list; the two must agree for the
  // desktop to find the entry.
  files.entry = documents::join_path(*applications, desktop_entry_id);
  files.config = *config;
  files.mimeapps = documents::join_path(*config, "mimeapps.list");
  return files;
}

std::set<std::string> content_types_of(const std::vector<std::string>& extensions) {
  std::set<std::string> types;
  for (const auto& extension : extensions) {
    // Extensions without a known type are passed over, and those that share a type count once. The
    // set is sorted, which the set_difference in register_associations relies on.
    if (auto type = platform::content_type_for_extension(extension)) types.insert(*type);
  }
  return types;
}

// The entry without the keys that name extensions and types.
std::string without_association_keys(std::string_view text) {
  std::vector<std::string> kept;
  std::string group;
  for (auto& line : split_lines(text)) {
    // The group is that of the latest header, so a MimeType key in any other group is kept. The
    // header line itself goes on to push_back below.
    if (auto header = group_header(line)) {
      group = std::string(*header);
    } else if (auto entry = key_line(line);
               entry && group == entry_group && (entry->key == "MimeType" || entry->key == extensions_key)) {
      continue;
    }
    kept.push_back(std::move(line));
  }
  return join_lines(kept);
}

}  // namespace

// Lower case comes before sorting, so ".TXT" and ".txt" merge and the limit counts distinct
// extensions. One bad extension refuses the whole list; an empty list passes and means that no
// association is wanted.
std::expected<std::vector<std::string>, std::string> normalize_extensions(std::vector<std::string> extensions) {
  for (auto& extension : extensions) {
    for (char& c : extension) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  std::sort(extensions.begin(), extensions.end());
  extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
  // A dot and 1 to 16 characters: ".txt" passes, while ".", "txt" and ".tar.gz" are refused, the
  // last for its second dot.
  auto refused = [](const std::string& e) {
    return e.size() < 2 || e.size() > 17 || e.front() != '.' ||
           !std::all_of(e.begin() + 1, e.end(), is_extension_character);
  };
  if (extensions.size() > max_extensions || std::any_of(extensions.begin(), extensions.end(), refused)) {
    return std::unexpected(std::string(extensions_refusal));
  }
  return extensions;
}

std::string exec_argument(std::string_view argument) {
  // Quoting rules of the Exec value first, then "%" for field codes, then the
  // escapes of a string value.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  // This pass must come second, because it also doubles the backslashes that quoting has just
  // added. A "$" becomes a backslash and "$", then two backslashes and "$"; a single backslash
  // ends up as four. Line breaks become two characters, so the value stays on one line.
  for (char c : quoted) {
    switch (c) {
      case '%': out += "%%"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string desktop_entry_text(std::string_view executable, const std::vector<std::string>& extensions,
                               const std::set<std::string>& content_types) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.5\n";
  text += "Name=Brightquill\n";
  text += "Comment=Edit text, source code, and logs in Brightquill.\n";
  // "--" keeps every file name a path, also one that begins with "-" or "/".
  text += "Exec=" + exec_argument(executable) + " -- %F\n";
  text += "Terminal=false\n";
  text += "Categories=Utility;TextEditor;\n";
  // The same icon and window class as the entry of the install step, which has this name too.
  text += "Icon=com.brightquill.editor\n";
  text += "StartupWMClass=brightquill\n";
  if (!content_types.empty()) text += "MimeType=" + join_list(content_types) + "\n";
  // This key is what association_extensions reads back later. It is written even when no content
  // type is known for the extensions.
  if (!extensions.empty()) text += std::string(extensions_key) + "=" + join_list(extensions) + "\n";
  return text;
}

// Puts the id at the end of each added type's list, takes it off the lists of removed types and
// lifts any removal that names it for an added type. Other lines pass through as they are.
std::string edit_mimeapps(std::string_view text, std::string_view desktop_id, const std::set<std::string>& add,
                          const std::set<std::string>& remove) {
  std::vector<std::string> out;
  std::set<std::string> listed;          // types of `add` already in "Added Associations"
  std::optional<std::size_t> added_end;  // where new lines of that group go
  std::string group;
  for (const auto& line : split_lines(text)) {
    if (auto header = group_header(line)) {
      group = std::string(*header);
      out.push_back(line);
      // Points just behind the header for now, in case the group turns out to have no lines.
      if (group == added_group) added_end = out.size();
      continue;
    }
    auto entry = key_line(line);
    if (entry && (group == added_group || group == removed_group)) {
      std::string key(entry->key);
      bool adding = add.contains(key);
      // In the removed group only types being added are touched, so an exclusion of a dropped type
      // stays.
      if ((group == added_group && (adding || remove.contains(key))) || (group == removed_group && adding)) {
        auto items = split_list(entry->value);
        // Erasing before appending keeps the id from being listed twice and leaves the others in
        // order: with the id "e", "a;e;b;" becomes "a;b;e;".
        std::erase(items, std::string(desktop_id));
        if (group == added_group && adding) {
          items.emplace_back(desktop_id);
          listed.insert(key);
        }
        // A type left without any program loses its whole line.
        if (items.empty()) continue;
        out.push_back(key + "=" + join_list(items));
        if (group == added_group) added_end = out.size();
        continue;
      }
    }
    out.push_back(line);
    // Blank lines do not move the mark, so new lines join the group's last entry and the gap
    // before the next group stays.
    if (group == added_group && !trim_ascii(line).empty()) added_end = out.size();
  }
  std::vector<std::string> new_lines;
  for (const auto& type : add) {
    if (!listed.contains(type)) new_lines.push_back(type + "=" + std::string(desktop_id) + ";");
  }
  if (!new_lines.empty()) {
    if (!added_end) {
      // A blank line sets the new group apart, unless the text is empty or already ends with one.
      if (!out.empty() && !trim_ascii(out.back()).empty()) out.emplace_back();
      out.push_back("[" + std::string(added_group) + "]");
      added_end = out.size();
    }
    // The place is kept as an index because out grew after it was noted, which could have made an
    // iterator invalid.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(*added_end), new_lines.begin(), new_lines.end());
  }
  return join_lines(out);
}

std::vector<std::string> association_extensions() {
  auto files = user_files();
  if (!files) return {};
  auto text = read_text_file(files->entry);
  // A missing entry and an unreadable one both read as no associations.
  if (!text || !*text) return {};
  std::vector<std::string> extensions;
  std::string group;
  for (const auto& line : split_lines(**text)) {
    if (auto header = group_header(line)) {
      group = std::string(*header);
    } else if (auto entry = key_line(line); entry && group == entry_group && entry->key == extensions_key) {
      // Assigned, not appended, so the last such key in the group counts.
      extensions = split_list(entry->value);
    }
  }
  std::erase_if(extensions, [](const std::string& e) { return !documents::is_valid_unicode(e); });
  // The file may have been edited by hand, so order and uniqueness are made anew here.
  std::sort(extensions.begin(), extensions.end());
  extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
  return extensions;
}

std::expected<void, std::string> register_associations(std::vector<std::string> extensions) {
  auto wanted = normalize_extensions(std::move(extensions));
  if (!wanted) return std::unexpected(wanted.error());
  auto files = user_files();
  if (!files) return std::unexpected(platform::SystemError::of(platform::ErrorKind::NotFound).text());

  // This has to happen before the entry is written below, which replaces the old list.
  auto old_types = content_types_of(association_extensions());
  auto new_types = content_types_of(*wanted);
  std::set<std::string> dropped;
  // Types are compared, not extensions: with old types a and b and new types b and c, only a is
  // dropped. A type that another wanted extension still has is therefore kept.
  std::set_difference(old_types.begin(), old_types.end(), new_types.begin(), new_types.end(),
                      std::inserter(dropped, dropped.end()));

  if (wanted->empty()) {
    auto entry = read_text_file(files->entry);
    if (!entry) return std::unexpected(entry.error());
    // The entry stays in place without its association keys, and a missing one is not created.
    if (*entry) {
      std::string kept = without_association_keys(**entry);
      if (kept != **entry) {
        if (auto written = write_text_file(files->entry, kept); !written) return written;
      }
    }
  } else {
    auto executable = platform::executable_path();
    if (!executable) return std::unexpected(platform::SystemError::of(platform::ErrorKind::NotFound).text());
    if (auto made = platform::create_folders(files->applications); !made) return made;
    std::string text = desktop_entry_text(lossy_utf8(*executable), *wanted, new_types);
    if (auto written = write_text_file(files->entry, text); !written) return written;
  }

  auto mimeapps = read_text_file(files->mimeapps);
  if (!mimeapps) return std::unexpected(mimeapps.error());
  // A missing mimeapps.list is edited as an empty text. With nothing to add it stays empty, equals
  // the text before, and no file is made.
  std::string before = mimeapps->value_or("");
  std::string after = edit_mimeapps(before, desktop_entry_id, new_types, dropped);
  if (after != before) {
    if (auto made = platform::create_folders(files->config); !made) return made;
    if (auto written = write_text_file(files->mimeapps, after); !written) return written;
  }
  return {};
}

}  // namespace bq::app
