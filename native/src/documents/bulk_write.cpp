#include "documents/bulk_write.h"

#include <algorithm>
#include <set>

#include "platform/errors.h"

namespace bq::documents {

// How a bulk write stays as safe as one save, for every file:
// - A file's content goes to its own sibling; the target is untouched until
//   its move, which is a single rename, so the target holds the old or the
//   new content at every instant.
// - Each sibling's writing is started as soon as its content is in it; then
//   each one is flushed with sync_file (its data and its size), so its move
//   waits for its own flush, and a failed flush fails only that file, which
//   is then not moved. This is the per-file flush the single save makes,
//   waited for together: the first flush commits the journal for all the
//   others, which find their data written already. (One flush of the whole
//   file system instead would not tell which file failed, and would also
//   wait for every other program's writes.)
// - After the moves, each folder that received a file is flushed once, which
//   makes all of its renames durable, as the single save flushes its folder;
//   only then are the files answered.
// - The stamp checks stay per file: before writing (prepare) and again just
//   before the move (place), so a file changed meanwhile is refused alone.
std::vector<std::optional<std::string>> write_in_bulk(std::size_t count, const BulkStages& stages,
                                                      const platform::Helpers& helpers) {
  std::vector<std::optional<std::string>> errors(count);
  for (std::size_t start = 0; start < count; start += bulk_batch_size) {
    const std::size_t size = std::min(bulk_batch_size, count - start);
    std::vector<std::optional<TemporarySibling>> siblings(size);
    platform::run_each(size, helpers, [&](std::size_t i) {
      auto prepared = stages.prepare(start + i);
      if (!prepared) {
        errors[start + i] = std::move(prepared.error());
        return;
      }
      (void)platform::start_writeback(prepared->file());
      siblings[i].emplace(std::move(*prepared));
    });

    for (std::size_t i = 0; i < size; ++i) {
      if (!siblings[i]) continue;
      if (auto synced = platform::sync_file(siblings[i]->file()); !synced) {
        errors[start + i] = synced.error().text();
        siblings[i].reset();  // the sibling goes; the target was never touched
      }
    }

    std::set<std::string> folders;
    for (std::size_t i = 0; i < size; ++i) {
      if (!siblings[i]) continue;
      if (auto placed = stages.place(start + i, *siblings[i]); !placed) {
        errors[start + i] = std::move(placed.error());
        siblings[i].reset();
        continue;
      }
      folders.insert(siblings[i]->folder());
    }
    // The renames are done; flushing their folders makes them durable. The
    // contents are in place either way, so a failure here fails no file.
    for (const std::string& folder : folders) (void)platform::sync_folder(folder);
    if (stages.placed) {
      for (std::size_t i = 0; i < size; ++i) {
        if (siblings[i]) stages.placed(start + i, *siblings[i]);
      }
    }
  }
  return errors;
}

std::vector<std::expected<SaveResult, std::string>> save_files(std::span<const SaveRequest> requests,
                                                               const platform::Helpers& helpers) {
  std::vector<std::expected<SaveResult, std::string>> results(requests.size());
  std::vector<WriteGuard> guards(requests.size());
  BulkStages stages;
  stages.prepare = [&](std::size_t i) -> std::expected<TemporarySibling, std::string> {
    const SaveRequest& request = requests[i];
    auto input = save_input(request);
    if (!input) return std::unexpected(input.error());
    results[i] = std::move(input->result);
    auto prepared = prepare_guarded_write(request.path, input->bytes, input->expected, request.backup);
    if (!prepared) return std::unexpected(prepared.error());
    guards[i] = std::move(prepared->guard);
    return std::move(prepared->sibling);
  };
  stages.place = [&](std::size_t i, TemporarySibling& sibling) { return place_guarded_write(guards[i], sibling); };
  stages.placed = [&](std::size_t i, const TemporarySibling& sibling) {
    auto stamp = stamp_handle(sibling.file());
    if (!stamp) {
      results[i] = std::unexpected(stamp.error());
    } else {
      results[i]->stamp = std::move(*stamp);
    }
  };
  auto errors = write_in_bulk(requests.size(), stages, helpers);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (errors[i]) results[i] = std::unexpected(std::move(*errors[i]));
  }
  return results;
}

}  // namespace bq::documents
