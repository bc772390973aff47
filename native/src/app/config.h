// The application's identity, windows and page policy: constants read once at start.
#pragma once

#include <string>
#include <string_view>

#include "updates/update_host.h"

namespace bq::app {

inline constexpr std::string_view product_name = "Brightquill";
inline constexpr std::string_view identifier = "com.brightquill.editor";
inline constexpr std::string_view shell_name = "brightquill-gtk";

inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self' ipc:; base-uri 'none'; form-action 'none'";

struct WindowConfig {
  std::string_view label;
  std::string_view page;
  std::string_view title;
  int width, height;
  int min_width, min_height;
};

inline constexpr WindowConfig main_window{"main", "index.html", "Brightquill", 1280, 800, 760, 480};
inline constexpr WindowConfig editor_window{"editor-", "index.html", "Brightquill", 1280, 800, 480, 320};

// The running version ("2026.12.16+1"): the text of the executable's version
// note, the same note an update reads in a release before it takes it.
std::string_view product_version();

// The update settings. The product site serves the release notes and the
// releases; a release must be signed by a certificate that chains to the
// pinned publisher certificate (PEM), whose subject is given here. The
// certificate is a build input (BQ_PUBLISHER_CERTIFICATE); a build without one
// checks for updates but cannot install them.
inline constexpr std::string_view update_site = "https://www.brightquill.com/";
inline constexpr std::string_view publisher_subject = "CN=Brightquill, O=Tavrin LLC, L=Portland, S=Oregon, C=US";

// The update settings of this run. Under automation (a run started by
// WebDriver) BRIGHTQUILL_UPDATE_SITE, BRIGHTQUILL_UPDATE_SUBJECT and
// BRIGHTQUILL_UPDATE_CERTIFICATE (a PEM file) take the place of the built-in
// values, so tests can reach their own server and publisher.
updates::UpdateSettings update_settings(bool automation);

// "2026.12.16+1" is shown as "2026.12.16 (build 1)".
std::string display_version(std::string_view version);

}  // namespace bq::app
