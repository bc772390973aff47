/*
 * Gets the committed version of a file by running git as a child process, with a cap on its
 * output, and decodes what it printed. git_head_text calls git_show_head, which first lets
 * resolve_name_case find the spelling that the folder uses. When git has no usable answer the
 * result is an empty optional; an error text is returned only when waiting for the child fails.
 */
#include "documents/git_head.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "documents/paths.h"
#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace bq::documents {
namespace {

std::string lower_case(const std::string& text) {
  std::string out;
  // The root locale keeps the result independent of the user's language; under Turkish rules "I"
  // would become a dotless i.
  icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace

std::string resolve_name_case(const std::string& folder, const std::string& name) {
  auto names = platform::folder_names(folder);
  if (!names) return name;
  // An exact entry and an ambiguous match both give the name back unchanged, so the order of the
  // entries does not matter. For "readme", a folder with only "README" gives "README", but one
  // that also holds "Readme" gives "readme".
  std::string wanted = lower_case(name);
  std::optional<std::string> candidate;
  for (const std::string& entry : *names) {
    if (!is_valid_unicode(entry)) continue;
    if (entry == name) return name;
    if (lower_case(entry) != wanted) continue;
    if (candidate) return name;  // two spellings differ only in case
    candidate = entry;
  }
  return candidate.value_or(name);
}

std::expected<std::optional<std::vector<unsigned char>>, std::string> git_show_head(const std::string& path,
                                                                                    std::size_t limit) {
  using None = std::optional<std::vector<unsigned char>>;
  auto name = file_name_of(path);
  auto folder = folder_of(path);
  if (!name || !folder || !is_valid_unicode(*name)) return None();
  auto folder_info = platform::path_info(*folder);
  if (!folder_info || !folder_info->folder()) return None();

  platform::ProgramRun run;
  run.program = "git";
  // These settings keep git from starting a file-system monitor, using a transport or taking
  // optional locks, so the call reads the local repository and nothing more. The closing "--"
  // makes git take the HEAD:./ argument as a revision and not as a path.
  run.arguments = {"-c",
                   "core.fsmonitor=false",
                   "-c",
                   "protocol.allow=never",
                   "-c",
                   "core.sshCommand=",
                   "--no-optional-locks",
                   "show",
                   "HEAD:./" + resolve_name_case(*folder, *name),
                   "--"};
  run.folder = *folder;
  // A partial clone is not to fetch a missing object here, and git is not to wait for an answer at
  // a terminal.
  run.set_environment = {{"GIT_NO_LAZY_FETCH", "1"}, {"GIT_TERMINAL_PROMPT", "0"}};
  run.remove_environment = {"GIT_SSH", "GIT_SSH_COMMAND"};
  auto child = platform::Child::start(run);
  if (!child) return None();

  std::vector<unsigned char> output;
  bool read_failed = false;
  std::vector<unsigned char> block(64 * 1024);
  while (output.size() <= limit) {
    // One byte more than the limit is asked for, which tells a full output from one that is too
    // long: with a limit of 10, 10 bytes are accepted and an 11th ends the loop and refuses the
    // output.
    std::size_t room = limit + 1 - output.size();
    auto got = child->read_output(std::span(block).first(std::min(room, block.size())));
    if (!got) {
      read_failed = true;
      break;
    }
    if (*got == 0) break;
    output.insert(output.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  // The output is closed before the wait, so a git that is still writing after a failed read is
  // not left blocked on a full pipe.
  child->close_output();
  if (output.size() > limit) {
    child->kill();
    (void)child->wait();
    return None();
  }
  auto status = child->wait();
  if (!status) return std::unexpected(platform::os_error_text(status.error()));
  // A failed run may have printed something first, so the bytes count only after an exit with code
  // 0. A read failure is reported this late so that the child has been waited for.
  if (!status->exited || status->code != 0 || read_failed) return None();
  return None(std::move(output));
}

std::expected<std::optional<std::string>, std::string> git_head_text(const std::string& path,
                                                                     std::optional<Encoding> encoding) {
  auto bytes = git_show_head(path, git_head_limit);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::optional<std::string>();
  auto decoded = decode_text(**bytes, encoding, true);
  if (!decoded) return std::optional<std::string>();
  return std::optional<std::string>(std::move(decoded->text));
}

}  // namespace bq::documents
