/*
 * Embeds the version text as an ELF note in the executable and reads the running version back from
 * that note. The update settings start from the built-in constants plus this version, and under
 * automation environment variables can replace the site, the subject and the certificate. The
 * display form is worked out from the version text alone.
 */
#include "app/config.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/config_files.h"
#include "publisher_certificate.h"
#include "updates/package_version.h"

// The version note: owner "Brightquill", type 1, the version in 64 bytes.
asm(".pushsection .note.brightquill.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 12, 64, 1\n"
    ".asciz \"Brightquill\"\n"
    ".globl bq_version_text\n"
    ".hidden bq_version_text\n"
    "bq_version_text:\n"
    ".ascii \"2026.12.16+1\"\n"
    ".fill 64 - (. - bq_version_text), 1, 0\n"
    ".popsection\n");
// Defined by the assembly above, which pads the text with zeros to exactly the 64 bytes declared
// here.
extern "C" const char bq_version_text[64];

namespace bq::app {

// The assembly repeats these values as literals, so a change on the update side stops the build
// here. Its name length of 12 is the owner's 11 letters plus the NUL.
static_assert(updates::version_note_owner == "Brightquill" && updates::version_note_type == 1 &&
              updates::version_note_size == 64);

std::string_view product_version() {
  // Stops at the first padding zero, or at 64 bytes if the text fills the field.
  return std::string_view(bq_version_text, strnlen(bq_version_text, sizeof bq_version_text));
}

updates::UpdateSettings update_settings(bool automation) {
  updates::UpdateSettings settings{std::string(identifier), std::string(product_version()), std::string(update_site),
                                   std::string(publisher_subject), std::string(built_in_publisher_certificate)};
  if (!automation) return settings;
  auto given = [](const char* name) -> const char* {
    const char* value = std::getenv(name);
    // A variable set to empty text counts as unset and leaves the built-in value in place.
    return value != nullptr && value[0] != '\0' ? value : nullptr;
  };
  if (const char* site = given("BRIGHTQUILL_UPDATE_SITE")) settings.site = site;
  if (const char* subject = given("BRIGHTQUILL_UPDATE_SUBJECT")) settings.publisher_subject = subject;
  if (const char* file = given("BRIGHTQUILL_UPDATE_CERTIFICATE")) {
    // An unreadable file leaves the certificate empty; it does not fall back to the built-in one.
    settings.publisher_certificate = platform::read_whole_file(file).value_or(std::string());
  }
  return settings;
}

std::string display_version(std::string_view version) {
  std::string_view core = version;
  std::string_view build;
  if (auto plus = version.find('+'); plus != std::string_view::npos) {
    core = version.substr(0, plus);
    build = version.substr(plus + 1);
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = core.find('.', start);
    parts.push_back(core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    // Pads one-digit parts after the first: "2026.1.5+3" becomes "2026.01.05 (build 3)".
    if (i > 0 && parts[i].size() < 2) out += '0';
    out += parts[i];
  }
  if (!build.empty()) out += fmt::format(" (build {})", build);
  return out;
}

}  // namespace bq::app
