/*
 * Reads, saves and shows themes kept in one folder, whose path is worked out from the application
 * identifier and the product site's host. Handlers that need the folder ask for it on each request
 * and return its error if it cannot be had. Reading a package uses the path from the request
 * instead.
 */
#include "bridge_args_themes.h"
#include "bridge_writers.h"

#include "app/config.h"
#include "app/links.h"
#include "bridge/raw_body.h"
#include "documents/utf8.h"
#include "updates/themes.h"

namespace bq::bridge {
namespace {

// The product site's host: the address without its scheme and final "/".
std::string_view site_host() {
  std::string_view site = app::product_site;
  // For an "https" scheme the separator is found at 5, so 8 characters go.
  if (auto scheme = site.find("://"); scheme != std::string_view::npos) site.remove_prefix(scheme + 3);
  while (site.ends_with('/')) site.remove_suffix(1);
  return site;
}

std::expected<std::string, std::string> folder() { return updates::themes_dir(app::identifier, site_host()); }

}  // namespace

Reply read_themes(ReadThemesArgs, Context&) {
  return answer(folder(), [](const std::string& path) { return record_json(updates::read_themes(path)); });
}

Reply themes_stamp(ThemesStampArgs, Context&) {
  return answer(folder(), [](const std::string& path) { return Json(updates::themes_stamp(path)); });
}

Reply read_theme_package(ReadThemePackageArgs args, Context&) {
  auto bytes = updates::read_theme_package(args.path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return raw_body(std::move(*bytes));
}

Reply save_theme(SaveThemeArgs args, Context&) {
  // Unwrapped by hand because saving can fail too, after the folder was found.
  auto path = folder();
  if (!path) return std::unexpected(std::move(path.error()));
  return answer(updates::save_theme(*path, args.name, args.text));
}

Reply themes_folder(ThemesFolderArgs, Context&) {
  // JSON text has to be UTF-8, so the path shown may differ from the real one where its bytes are
  // not valid.
  return answer(folder(), [](const std::string& path) { return Json(documents::lossy_utf8(path)); });
}

Reply open_themes_folder(OpenThemesFolderArgs, Context&) {
  auto path = folder();
  if (!path) return std::unexpected(std::move(path.error()));
  return answer(app::shell_open(*path));
}

}  // namespace bq::bridge
