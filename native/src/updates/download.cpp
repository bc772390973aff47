/*
 * Fetches a release into the updates folder and turns it into a ReadyUpdate once its signature,
 * signer and version have passed. download_update is the command: it reads the version from
 * updates.checked, claims updates.downloading, runs download_installer, stores the result in
 * updates.ready and then acts on updates.install_now. download_installer chooses the release file
 * through installer_kind, streams the body into a Target and calls keep() after the last check, so
 * a return before that deletes what was written.
 */
#include "updates/download.h"

#include <chrono>
#include <vector>

#include "documents/safe_write.h"
#include "platform/config_files.h"
#include "platform/desktop.h"
#include "platform/facility_names.h"
#include "platform/file_system.h"
#include "platform/process_control.h"
#include "platform/user_dirs.h"
#include "updates/https.h"
#include "updates/package_version.h"
#include "updates/release_check.h"
#include "updates/signature.h"
#include "updates/update_records.h"

namespace bq::updates {
namespace {

constexpr std::size_t write_buffer_size = 8192;
constexpr auto progress_interval = std::chrono::milliseconds(100);

std::string lost_sentence(const std::string& description) {
  return "Could not download the update: the connection was lost (" + description + ").";
}

std::string request_sentence(const std::string& description) { return "Could not download the update: " + description; }

// The recorded install folder: the first line of the install step's file.
std::optional<std::string> install_location(const UpdateSettings& settings) {
  auto folder = platform::local_data_folder(settings.product);
  if (!folder) return std::nullopt;
  auto text = platform::read_whole_file(*folder + "/install-location");
  if (!text || text->empty()) return std::nullopt;
  // Without a newline, find gives npos and the whole text is the line. Trailing slashes go because
  // installer_kind compares this with a folder cut off before its last slash.
  std::string line = text->substr(0, text->find('\n'));
  while (!line.empty() && line.back() == '/') line.pop_back();
  return line;
}

// A file being written from the body, deleted unless kept.
class Target {
 public:
  explicit Target(std::string path) : path_(std::move(path)) {}
  ~Target() {
    // Closed before the removal. The removal also runs when open() was never called or failed, so
    // a Target owns its path from construction on.
    file_.close();
    if (!kept_) (void)platform::remove_file(path_);
  }
  // A leftover from an earlier run is removed first, since exclusive creation won't reuse an
  // existing name. Mode 0600 lets only the owner read and write the file.
  std::expected<void, std::string> open() {
    (void)platform::remove_file(path_);
    auto file = platform::create_exclusive(path_, 0600);
    if (!file) return std::unexpected(format_update_save_error(file.error().text()));
    file_ = std::move(*file);
    buffer_.reserve(write_buffer_size);
    return {};
  }
  // Gathers small blocks and writes them together. With 8000 bytes held, a block of 200 would make
  // 8200, over 8192, so the 8000 are written first and the 200 kept. A block of 8192 or more skips
  // the buffer, after the flush that keeps the bytes in order. The tail stays in memory until
  // flush(), so call that before close().
  std::expected<void, std::string> write(std::span<const char> bytes) {
    if (buffer_.size() + bytes.size() <= write_buffer_size) {
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
      return {};
    }
    if (auto flushed = flush(); !flushed) return flushed;
    if (bytes.size() >= write_buffer_size) return put(bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::expected<void, std::string> flush() {
    auto put_out = put(buffer_);
    // Cleared even when the write failed, so the same bytes are not written a second time.
    buffer_.clear();
    return put_out;
  }
  void close() { file_.close(); }
  void keep() { kept_ = true; }
  const std::string& path() const { return path_; }

 private:
  std::expected<void, std::string> put(std::span<const char> bytes) {
    if (bytes.empty()) return {};
    auto written = platform::write_all(
        file_, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    if (!written) return std::unexpected(format_update_save_error(written.error().text()));
    return {};
  }
  std::string path_;
  platform::File file_;
  std::vector<char> buffer_;
  bool kept_ = false;
};

// Fetches the detached signature into `path`; a missing or oversized one leaves nothing there.
void fetch_signature(const std::string& address, const std::string& path, const UpdateSettings& settings,
                     const DownloadLimits& limits) {
  Target target(path);
  // Failures here are not reported: the function returns without a kept file, and verify_signature
  // in download_installer decides what follows.
  if (!target.open()) return;
  std::uint64_t received = 0;
  HttpsHandlers handlers;
  handlers.on_data = [&](std::span<const char> bytes) -> std::optional<std::string> {
    received += bytes.size();
    // The current block is already counted, so with the default cap 65536 bytes pass and 65537 end
    // the transfer before the excess is written.
    if (received > limits.signature_cap) return "the signature is too large";
    if (auto written = target.write(bytes); !written) return written.error();
    return std::nullopt;
  };
  HttpsLimits http;
  http.connect_ms = limits.connect_ms;
  http.stall_seconds = limits.stall_seconds;
  if (!https_get(address, "Brightquill/" + settings.version, http, handlers)) return;
  if (!target.flush()) return;
  target.close();
  // Lets the file outlive this Target; the one for the same path in download_installer deletes it
  // later.
  target.keep();
}

}  // namespace

std::string dashed_version(std::string_view version) {
  std::string out(version);
  for (char& c : out) {
    if (c == '+') c = '-';
  }
  return out;
}

std::string format_update_save_error(const std::string& system_error_text) {
  return "Could not save the update: " + system_error_text;
}

std::expected<InstallerKind, std::string> installer_kind(const UpdateSettings& settings, std::string_view version,
                                                         const std::optional<std::string>& executable) {
  InstallerKind kind;
  if (executable) {
    kind.executable = *executable;
  } else {
    auto own = platform::executable_path();
    if (!own) return std::unexpected(own.error().text());
    kind.executable = *own;
  }
  auto slash = kind.executable.rfind('/');
  // "/opt/app/program" gives "/opt/app", while "/program" keeps the slash and gives "/". A path
  // without a slash leaves the folder empty, which is refused below for a portable copy.
  if (slash != std::string::npos) kind.folder = kind.executable.substr(0, slash == 0 ? 1 : slash);
  auto location = install_location(settings);
  kind.installed = location && !kind.folder.empty() && *location == kind.folder;
  std::string dashed = dashed_version(version);
  if (kind.installed) {
    kind.release_name = installed_release_name;
    kind.saved_name = "Brightquill-" + dashed + ".tar.gz";
    return kind;
  }
  if (kind.folder.empty()) return std::unexpected("Brightquill's folder could not be found.");
  // A probe: the temporary file is dropped at once, and its creation shows whether the folder can
  // be written. This way a portable copy learns of a refusal before anything is downloaded.
  if (!documents::TemporarySibling::create(kind.folder)) {
    return std::unexpected("Brightquill can't update itself in " + kind.folder + ", because " +
                           platform::folder_refuser_name + " won't let it change files there.");
  }
  kind.release_name = portable_release_name;
  kind.saved_name = "Brightquill-" + dashed;
  return kind;
}

std::expected<ReadyUpdate, std::string> download_installer(Updates& updates, UpdateHost& host,
                                                           const UpdateSettings& settings, const std::string& version,
                                                           const DownloadLimits& limits) {
  auto kind = installer_kind(settings, version, limits.executable);
  if (!kind) return std::unexpected(kind.error());
  // Version 1.4.0+2 looks in "downloads/1.4.0-2/". No slash is put after settings.site, so that
  // value has to end with one.
  std::string address = settings.site + "downloads/" + dashed_version(version) + "/" + kind->release_name;

  auto data = platform::local_data_folder(settings.product);
  if (!data) return std::unexpected("The per-user data folder could not be found (HOME is not set).");
  std::string folder = *data + "/updates";
  if (auto made = platform::create_folders(folder); !made) return std::unexpected(made.error());

  Target target(folder + "/" + kind->saved_name);
  // Never opened or kept here. It exists for its destructor, which deletes the signature that
  // fetch_signature left, whichever way this function returns.
  Target signature(target.path() + ".p7s");
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  auto last_report = std::chrono::steady_clock::now();
  HttpsHandlers handlers;
  handlers.on_response = [&](std::optional<std::uint64_t> length) -> std::optional<std::string> {
    // https_get runs this once, before the first block or after a response without a body, and not
    // for a status of 400 or more. A refused request therefore creates no file.
    total = length;
    if (auto opened = target.open(); !opened) return opened.error();
    last_report = std::chrono::steady_clock::now();
    emit_update_progress(updates, host, progress_record("downloading", version, 0, total));
    return std::nullopt;
  };
  // Tells a failed write from a broken connection. Both come back as a failure description, but
  // the write error is already a full sentence and must not be wrapped in another.
  bool save_failed = false;
  handlers.on_data = [&](std::span<const char> bytes) -> std::optional<std::string> {
    // Tested before writing, so the file never grows past the cap; a body of exactly body_cap
    // bytes is accepted.
    if (received + bytes.size() > limits.body_cap) return "the release is larger than 200 MiB";
    if (auto written = target.write(bytes); !written) {
      save_failed = true;
      return written.error();
    }
    received += bytes.size();
    auto now = std::chrono::steady_clock::now();
    // Limits reports to one per 100 milliseconds. The last blocks may go unreported here, so the
    // final count is sent after the flush below.
    if (now - last_report >= progress_interval) {
      last_report = now;
      emit_update_progress(updates, host, progress_record("downloading", version, received, total));
    }
    return std::nullopt;
  };
  HttpsLimits http;
  http.connect_ms = limits.connect_ms;
  http.stall_seconds = limits.stall_seconds;
  auto fetched = https_get(address, "Brightquill/" + settings.version, http, handlers);
  if (!fetched) {
    const auto& failure = fetched.error();
    if (save_failed) return std::unexpected(failure.description);
    // after_response is also false for a status of 400 or more, so such an answer is worded as a
    // failed request and not as a lost connection.
    if (!failure.after_response) return std::unexpected(request_sentence(failure.description));
    return std::unexpected(lost_sentence(failure.description));
  }
  if (auto flushed = target.flush(); !flushed) return std::unexpected(flushed.error());
  emit_update_progress(updates, host, progress_record("downloading", version, received, total));
  target.close();
  // With 1000 bytes announced and 900 received this stops before the signature is fetched. Without
  // an announced length there is nothing to compare, and the check is skipped.
  if (total && received != *total) {
    return std::unexpected("Could not download the update: the connection ended after " + std::to_string(received) +
                           " of " + std::to_string(*total) + " bytes.");
  }
  emit_update_progress(updates, host, progress_record("verifying", version, total.value_or(0), total));

  fetch_signature(address + ".p7s", signature.path(), settings, limits);
  auto verified = verify_signature(target.path(), signature.path(), settings.publisher_certificate);
  if (!verified) {
    return std::unexpected("The download's signature isn't valid (" + verified.error() +
                           "), so it was deleted unused.");
  }
  if (verified->subject != settings.publisher_subject) {
    return std::unexpected("The download was signed by " + verified->subject +
                           ", not Tavrin LLC, so it was deleted unused.");
  }
  // The signature covers any release ever signed: only a newer one is taken.
  std::string executable_name = kind->executable.substr(kind->executable.rfind('/') + 1);
  auto carried = release_version(target.path(), kind->installed, executable_name);
  if (!carried) {
    return std::unexpected("The download couldn't be read (" + carried.error() + "), so it was deleted unused.");
  }
  // Two layers: the outer result failed if the file couldn't be read, handled above, and the inner
  // one is empty if it names no version. A missing version and one that doesn't parse get the same
  // answer.
  auto carried_key = *carried ? parse_version(**carried) : std::nullopt;
  if (!carried_key) return std::unexpected(std::string(unversioned_release_text));
  auto running_key = parse_version(settings.version);
  // An equal version is refused too, as is any release when the running version itself can't be
  // parsed.
  if (!running_key || *carried_key <= *running_key) return std::unexpected(std::string(older_release_text));
  target.keep();
  // The digest travels with the record, so that install_pending_update can tell whether the file
  // changed between this check and the installation.
  return ReadyUpdate{version, target.path(), kind->installed, false, verified->sha256};
}

std::expected<std::string, std::string> download_update(Updates& updates, UpdateHost& host,
                                                        const UpdateSettings& settings, bool later,
                                                        const DownloadLimits& limits) {
  std::optional<std::string> latest;
  // If this lock is poisoned the lambda doesn't run, latest stays empty and the answer is the same
  // as for no update.
  updates.checked.with([&](std::optional<WhatsNew>& stored) {
    if (stored) latest = stored->update.latest;
  });
  if (!latest) return std::unexpected("There's no update to install.");
  // Nothing could pass the signature check: say so before downloading.
  if (settings.publisher_certificate.empty()) return std::unexpected(std::string(no_certificate_text));
  std::string version = *latest;
  // Raised before looking for a running download. If another call is already downloading, this one
  // returns at once and that call finds the request when it finishes.
  if (!later) updates.install_now.exchange(true);

  bool reuse = false;
  if (!updates.ready.with([&](std::optional<ReadyUpdate>& ready) {
        if (ready && ready->version == version) {
          // A ready record is reused only for the same version and while its file still exists;
          // otherwise the release is downloaded again.
          reuse = platform::path_info(ready->path).has_value();
        }
      })) {
    return std::unexpected(poisoned_lock_text);
  }

  if (!reuse) {
    // The exchange tests and claims the flag in one step, so two calls can't both start a
    // download.
    if (updates.downloading.exchange(true)) {
      if (later) return std::unexpected("The update is already downloading.");
      return version;
    }
    emit_update_progress(updates, host, progress_record("downloading", version, 0, std::nullopt));
    std::expected<ReadyUpdate, std::string> outcome;
    // Exceptions become ordinary errors so that the flag is cleared below. If one escaped,
    // downloading would stay true and later downloads would be turned away.
    try {
      outcome = download_installer(updates, host, settings, version, limits);
    } catch (const std::exception& error) {
      outcome = std::unexpected(std::string("the download stopped: ") + error.what());
    } catch (...) {
      outcome = std::unexpected(std::string("the download stopped"));
    }
    if (!outcome) {
      updates.downloading.store(false);
      return std::unexpected(fail_update(updates, host, version, std::move(outcome.error())));
    }
    // Stored before the flag is cleared, so a call that begins after that finds the record and can
    // reuse the file.
    bool stored = updates.ready.with([&](std::optional<ReadyUpdate>& ready) { ready = std::move(*outcome); });
    updates.downloading.store(false);
    if (!stored) return std::unexpected(poisoned_lock_text);
  }

  // Reads and clears the request in one step. It may come from another call made during the
  // download, so a call with `later` set can end up installing.
  bool asked = updates.install_now.exchange(false);
  bool restart = false;
  bool present = false;
  if (!updates.ready.with([&](std::optional<ReadyUpdate>& ready) {
        if (!ready) return;
        present = true;
        // Once set, restart stays set: a following call with `later` doesn't withdraw an earlier
        // request.
        ready->restart = ready->restart || asked;
        restart = ready->restart;
      })) {
    return std::unexpected(poisoned_lock_text);
  }
  // The lock was released in between, so install_pending_update may have taken the record out
  // meanwhile.
  if (!present) return std::unexpected("The downloaded update has gone missing.");
  if (asked) {
    emit_update_progress(updates, host, progress_record("installing", version, 0, std::nullopt));
    host.emit_to("main", install_update_event, nullptr);
  } else if (!restart) {
    emit_update_progress(updates, host, progress_record("ready", version, 0, std::nullopt));
  }
  return version;
}

}  // namespace bq::updates
