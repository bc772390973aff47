/*
 * Turns the update records into ordered JSON and keeps the last progress report in step with what
 * the windows were sent. A report is stored first and then broadcast, so a window that opens late
 * can ask for the stored one. Failing and postponing both clear the immediate-install flag before
 * they report through that same path.
 */
#include "updates/update_records.h"

namespace bq::updates {

Json release_note_json(const ReleaseNote& note) {
  Json out = Json::object();
  out["version"] = note.version;
  out["date"] = note.date;
  out["items"] = note.items;
  return out;
}

Json update_info_json(const UpdateInfo& info) {
  Json out = Json::object();
  out["current"] = info.current;
  // An absent value is sent as an explicit null, so the key is present either way.
  out["latest"] = info.latest ? Json(*info.latest) : Json(nullptr);
  Json notes = Json::array();
  for (const auto& note : info.notes) notes.push_back(release_note_json(note));
  out["notes"] = std::move(notes);
  return out;
}

Json whats_new_json(const WhatsNew& stored) {
  Json out = Json::object();
  out["update"] = update_info_json(stored.update);
  out["theme"] = stored.theme;
  return out;
}

Json update_progress_json(const UpdateProgress& report) {
  Json out = Json::object();
  out["stage"] = report.stage;
  out["version"] = report.version;
  out["received"] = report.received;
  out["total"] = report.total ? Json(*report.total) : Json(nullptr);
  out["error"] = report.error ? Json(*report.error) : Json(nullptr);
  return out;
}

UpdateProgress progress_record(std::string_view stage, std::string_view version, std::uint64_t received,
                               std::optional<std::uint64_t> total) {
  return UpdateProgress{std::string(stage), std::string(version), received, total, std::nullopt};
}

void emit_update_progress(Updates& updates, UpdateHost& host, const UpdateProgress& report) {
  // The lock covers just the copy and is released before the host is called. Storing first means a
  // window that asks on receiving the event does not get an older report.
  updates.progress.with([&](std::optional<UpdateProgress>& stored) { stored = report; });
  host.emit_to_all(update_progress_event, update_progress_json(report));
}

std::string fail_update(Updates& updates, UpdateHost& host, std::string_view version, std::string sentence) {
  updates.install_now.exchange(false);
  UpdateProgress report = progress_record("failed", version, 0, std::nullopt);
  report.error = sentence;
  emit_update_progress(updates, host, report);
  return sentence;
}

Json update_progress(Updates& updates) {
  std::optional<UpdateProgress> copy;
  // An unusable lock and a report not yet made look the same to the caller: null.
  if (!updates.progress.with([&](std::optional<UpdateProgress>& stored) { copy = stored; })) return Json(nullptr);
  return copy ? update_progress_json(*copy) : Json(nullptr);
}

void postpone_update(Updates& updates, UpdateHost& host) {
  updates.install_now.exchange(false);
  std::optional<std::string> version;
  // The version is copied out so that the report, which takes the progress lock, is sent after
  // this lock is released; no two are held together. With nothing waiting, no report goes out.
  updates.ready.with([&](std::optional<ReadyUpdate>& ready) {
    if (!ready) return;
    ready->restart = false;
    version = ready->version;
  });
  if (version) emit_update_progress(updates, host, progress_record("ready", *version, 0, std::nullopt));
}

}  // namespace bq::updates
