/*
 * Compares two folder trees and returns sorted rows telling how each name differs.
 * `compare_folders` resolves the roots, compiles the filters and drives a `Walk`, which keeps a
 * stack of folder pairs still to visit. For each pair, `compare_pair` lists both sides, merges the
 * names by folded key and has `decide` turn each name into a row, a further pair, both or neither.
 * Plain files may go to helper threads as jobs, whose decisions are taken over by `settle_jobs`.
 * One entry limit covers the whole run, and a cancel discards all rows.
 */
#include "compare/folder_compare.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "documents/paths.h"
#include "documents/utf8.h"
#include "platform/errors.h"

namespace bq::workspace {
namespace {

constexpr const char* canceled_text = "Search canceled.";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }
std::unexpected<std::string> fail_os(const platform::SystemError& error) { return std::unexpected(error.text()); }

CompareEntryKind kind_of(const platform::FileInfo& info) {
  if (info.folder()) return CompareEntryKind::Directory;
  if (info.regular()) return CompareEntryKind::File;
  return CompareEntryKind::Other;  // links, FIFOs, sockets and devices
}

std::string join_relative(const std::string& folder, const std::string& name) {
  // The root pair has an empty relative path, so its entries become "a.txt" rather than "/a.txt".
  return folder.empty() ? name : folder + "/" + name;
}

// A folder pair still to be listed. A side without a path is listed as empty, so everything under
// the other side comes out as left-only or right-only.
struct PendingFolder {
  std::string relative;
  std::optional<std::string> left;
  std::optional<std::string> right;
};

// What deciding one name gave: a row, a folder pair to walk, neither or both.
struct Decided {
  std::optional<ComparisonRow> row;
  std::optional<PendingFolder> pending;

  void add(std::string relative, ComparisonStatus status, std::optional<ComparisonSide> left,
           std::optional<ComparisonSide> right, std::optional<std::string> issue = std::nullopt) {
    row = ComparisonRow{std::move(relative), status, std::move(left), std::move(right), std::move(issue)};
  }
};

// The listings of a folder pair, kept open while its files are decided.
struct PairListings {
  std::string relative;
  FolderListing left;
  FolderListing right;
  std::atomic<int>* held = nullptr;  // the count of pairs kept, lowered when this goes
  ~PairListings() {
    if (held != nullptr) held->fetch_sub(1);
  }
};

// One name of a pair whose entries are plain files: opening, stamping and
// comparing them is most of the work of a comparison, so it is done by the
// helpers while the walk goes on.
struct FileJob {
  // Keeps the listings alive, with their open folders, for as long as this job needs them.
  std::shared_ptr<const PairListings> pair;
  // These point into the listings of `pair`, or to a static empty list for a side without the
  // name, so they must not be used once `pair` is reset.
  const std::vector<ListedName>* left = nullptr;
  const std::vector<ListedName>* right = nullptr;
  // Written by the helper that runs the job and read by the walking thread only after the queue
  // has finished, so it needs no lock.
  Decided decided;
  std::optional<std::string> error;
};

// Folder pairs whose files may wait for the helpers at once (two open
// folders each); beyond it the walk decides files itself.
constexpr int pairs_held_limit = 64;

// The state of one comparison. The stack, the rows and the filters belong to the walking thread
// while jobs run; a helper reads the filters and options, writes only to its own job, and lowers
// `pairs_held` when it drops the last hold on a pair. The references must outlive the helpers.
struct Walk {
  const FolderOptions& options;
  const SearchGuard& guard;
  const FileComparer& same_bytes;
  GlobList include;
  GlobList exclude;
  GlobList exclude_directories;
  std::vector<PendingFolder> stack;
  FolderComparison result;
  // Reserved whole up front, so helpers read jobs while the walk adds more.
  std::vector<FileJob> jobs;
  // Empty when there are no helpers or their jobs have been settled; the walk then decides files
  // itself.
  std::shared_ptr<platform::WorkQueue> queue;
  std::atomic<int> pairs_held{0};

  void add(std::string relative, ComparisonStatus status, std::optional<ComparisonSide> left,
           std::optional<ComparisonSide> right, std::optional<std::string> issue = std::nullopt) {
    result.rows.push_back({std::move(relative), status, std::move(left), std::move(right), std::move(issue)});
  }

  // Both parts can be present: a folder found on one side only gets a row of its own and is also
  // walked for its contents.
  void take(Decided&& decided) {
    if (decided.row) result.rows.push_back(std::move(*decided.row));
    if (decided.pending) stack.push_back(std::move(*decided.pending));
  }

  void run_job(std::size_t i) {
    FileJob& job = jobs[i];
    // After a cancel the remaining jobs still pass through here, so that each one lets go of its
    // pair and the folders are closed.
    if (guard.canceled()) {
      job.error = canceled_text;
    } else {
      const PairListings& pair = *job.pair;
      auto done = decide(pair.relative, &pair.left, &pair.right, *job.left, *job.right, job.decided);
      if (!done) job.error = std::move(done.error());
    }
    job.pair.reset();  // its folders close once the pair's last file is decided
  }

  // Waits for the helpers' decisions and takes them in the order of their
  // names. A file that turned into a folder since it was listed adds its
  // pair to the stack.
  std::expected<void, std::string> settle_jobs() {
    if (!queue) return {};
    // Must come before the loop, because the helpers write to `jobs` without a lock until the
    // queue has finished.
    queue->finish();
    queue.reset();
    for (FileJob& job : jobs) {
      // Jobs are looked at in the order they were added, so the error returned does not depend on
      // which helper failed first.
      if (job.error) return fail(std::move(*job.error));
      take(std::move(job.decided));
    }
    jobs.clear();
    return {};
  }

  bool left_out(const std::optional<ComparisonSide>& left, const std::optional<ComparisonSide>& right,
                const std::string& relative_text, const std::string& name) const {
    const auto is_folder = [](const std::optional<ComparisonSide>& side) {
      return side && side->kind == CompareEntryKind::Directory;
    };
    // Folders answer only to the folder exclusions. If the include list applied to them, "*.cpp"
    // would drop a folder "src" and every source file in it. One side being a folder is enough.
    if (is_folder(left) || is_folder(right)) return glob_set_matches(exclude_directories, relative_text, name);
    // An empty include list lets every file through. Exclusions are tested after it, so a file
    // matching both lists is left out.
    if (include.pattern_count() > 0 && !glob_set_matches(include, relative_text, name)) return true;
    return glob_set_matches(exclude, relative_text, name);
  }

  // One folded name with its left and right entry names. Touches nothing of
  // the walk but `out`, so names are decided on several threads at once.
  std::expected<void, std::string> decide(const std::string& folder, const FolderListing* left_listing,
                                          const FolderListing* right_listing, const std::vector<ListedName>& left_names,
                                          const std::vector<ListedName>& right_names, Decided& out) const {
    // The caller passes at least one name. The left spelling wins: "ReadMe" on the left and
    // "readme" on the right are shown as "ReadMe".
    const std::string& name = left_names.empty() ? right_names.front().name : left_names.front().name;
    const std::string relative = join_relative(folder, name);
    std::string relative_text = relative_slash_path(relative);
    // With "A.txt" and "a.txt" in one folder there is no telling which belongs to the other side's
    // "a.txt", so the name gets a single unavailable row. This happens before the filters, which
    // therefore don't hide it.
    if (left_names.size() > 1 || right_names.size() > 1) {
      out.add(std::move(relative_text), ComparisonStatus::Unavailable, std::nullopt, std::nullopt,
              same_folded_name_text);
      return {};
    }
    std::optional<ComparisonSide> left;
    std::optional<ComparisonSide> right;
    // These hold the open handles until the bytes have been compared. They are filled only for
    // regular files.
    OpenedEntry left_file;
    OpenedEntry right_file;
    if (!left_names.empty()) {
      auto side = read_compare_side(left_listing->folder, left_listing->path, left_names.front(), &left_file);
      // An entry that can't be read costs only its own row; the comparison goes on with the next
      // name.
      if (!side) {
        out.add(std::move(relative_text), ComparisonStatus::Unavailable, std::nullopt, std::nullopt, side.error());
        return {};
      }
      left = std::move(*side);
    }
    if (!right_names.empty()) {
      auto side = read_compare_side(right_listing->folder, right_listing->path, right_names.front(), &right_file);
      if (!side) {
        out.add(std::move(relative_text), ComparisonStatus::Unavailable, std::nullopt, std::nullopt, side.error());
        return {};
      }
      right = std::move(*side);
    }
    // The filters need to know whether an entry is a folder, so they run after both sides are
    // read. A left-out folder adds no pending pair, and so nothing beneath it is visited.
    if (left_out(left, right, relative_text, name)) return {};

    using K = CompareEntryKind;
    const auto kind = [](const std::optional<ComparisonSide>& side) {
      return side ? std::optional(side->kind) : std::nullopt;
    };
    const std::optional<K> l = kind(left);
    const std::optional<K> r = kind(right);
    // Tested before the one-sided cases, so a link present on one side only is reported as
    // unavailable, not as left-only or right-only. An absent side never equals `Other`.
    if (l == K::Other || r == K::Other) {
      out.add(std::move(relative_text), ComparisonStatus::Unavailable, std::move(left), std::move(right),
              special_entry_text);
    } else if (!l) {
      // The folder gets a row and, when recursing, its contents get rows of their own through the
      // pending pair. `relative` keeps the name as listed, while `relative_text` is its form for
      // display.
      if (*r == K::Directory && options.recursive) {
        out.pending.emplace(
            PendingFolder{relative, std::nullopt, documents::join_path(right_listing->path, right_names.front().name)});
      }
      out.add(std::move(relative_text), ComparisonStatus::RightOnly, std::nullopt, std::move(right));
    } else if (!r) {
      if (*l == K::Directory && options.recursive) {
        out.pending.emplace(
            PendingFolder{relative, documents::join_path(left_listing->path, left_names.front().name), std::nullopt});
      }
      out.add(std::move(relative_text), ComparisonStatus::LeftOnly, std::move(left), std::nullopt);
    } else if (*l != *r) {
      // A folder facing a file is not walked, so the folder's contents do not appear in the
      // result.
      out.add(std::move(relative_text), ComparisonStatus::TypeMismatch, std::move(left), std::move(right));
    } else if (*l == K::Directory) {
      // Two matching folders give no row when recursing, only their contents do, so a pair of
      // empty folders leaves no trace. Without recursion a row says that they were not looked
      // into.
      if (options.recursive) {
        out.pending.emplace(PendingFolder{relative, documents::join_path(left_listing->path, left_names.front().name),
                                          documents::join_path(right_listing->path, right_names.front().name)});
      } else {
        out.add(std::move(relative_text), ComparisonStatus::Unavailable, std::move(left), std::move(right),
                subfolders_off_text);
      }
    } else {
      return decide_files(std::move(relative_text), std::move(*left), std::move(*right), left_file, right_file, out);
    }
    return {};
  }

  std::expected<void, std::string> decide_files(std::string relative_text, ComparisonSide left, ComparisonSide right,
                                                const OpenedEntry& left_file, const OpenedEntry& right_file,
                                                Decided& out) const {
    ComparisonStatus status = ComparisonStatus::Different;
    std::optional<std::string> issue;
    // Sizes are compared first under either method, so files of different length are settled
    // without reading a byte, and `same_bytes` is only given files of equal size.
    if (left.entry_size != right.entry_size) {
      status = ComparisonStatus::Different;
    } else if (options.method == CompareMethod::Metadata) {
      status = left.last_write == right.last_write ? ComparisonStatus::Same : ComparisonStatus::Different;
    } else {
      auto same = same_bytes(left_file, right_file, guard);
      if (same) {
        status = *same ? ComparisonStatus::Same : ComparisonStatus::Different;
      } else {
        // The guard is asked rather than the message, since the comparer words its own cancel
        // text. A cancel ends the whole comparison; any other failure becomes an unavailable row
        // with the reason.
        if (guard.canceled()) return fail(canceled_text);
        status = ComparisonStatus::Unavailable;
        issue = same.error();
      }
    }
    out.add(std::move(relative_text), status, std::move(left), std::move(right), std::move(issue));
    return {};
  }

  // Answers false when the entry limit ended the walk.
  std::expected<bool, std::string> compare_pair(const PendingFolder& pair, std::size_t& remaining) {
    // Both listings draw on the same allowance, the left one first. A side without a folder costs
    // nothing.
    auto left = list_compare_folder(pair.left, guard, remaining);
    auto right = list_compare_folder(pair.right, guard, remaining);
    if (!left || !right) {
      std::string error = !left ? left.error() : right.error();
      if (guard.canceled()) return fail(canceled_text);
      // An empty relative path means one of the two chosen folders, without which there is nothing
      // to compare. A deeper folder that can't be listed gets an unavailable row and the walk
      // continues.
      if (pair.relative.empty()) return fail(std::move(error));
      add(relative_slash_path(pair.relative), ComparisonStatus::Unavailable, std::nullopt, std::nullopt,
          std::move(error));
      return true;
    }
    // Nothing of this pair is reported, because a partial listing would make names look missing on
    // one side. Rows from earlier pairs are kept.
    if (std::holds_alternative<EntryLimitReached>(*left) || std::holds_alternative<EntryLimitReached>(*right)) {
      result.truncated = true;
      return false;
    }
    // Shared between this call and its file jobs, so the folders close when the last of them is
    // done. The listings are moved in before any pointer to them is taken, and they stay at that
    // address.
    auto held = std::make_shared<PairListings>();
    held->relative = pair.relative;
    held->left = std::move(std::get<FolderListing>(*left));
    held->right = std::move(std::get<FolderListing>(*right));
    const FolderListing& l = held->left;
    const FolderListing& r = held->right;
    bool holding = false;
    // Static because jobs keep a pointer to it after this call has returned.
    static const std::vector<ListedName> none;
    // A side without the name counts as plain. Two names with the same key do not, and are left to
    // the walking thread.
    const auto plain_files = [](const std::vector<ListedName>& names) {
      return names.size() <= 1 && (names.empty() || names.front().kind == platform::EntryKind::Regular);
    };
    auto li = l.names.begin();
    auto ri = r.names.begin();
    while (li != l.names.end() || ri != r.names.end()) {
      if (guard.canceled()) return fail(canceled_text);
      const std::vector<ListedName>* left_names = &none;
      const std::vector<ListedName>* right_names = &none;
      // A merge of two sorted lists: the smaller key goes first and equal keys go together. Left
      // a, c and right b, c give a on the left, b on the right, then c on both.
      if (ri == r.names.end() || (li != l.names.end() && li->first < ri->first)) {
        left_names = &(li++)->second;
      } else if (li == l.names.end() || ri->first < li->first) {
        right_names = &(ri++)->second;
      } else {
        left_names = &(li++)->second;
        right_names = &(ri++)->second;
      }
      // Plain files are decided by the helpers; anything that may be a folder
      // here, in order, so the folders to walk are taken as one thread would.
      if (queue && plain_files(*left_names) && plain_files(*right_names) && pairs_held.load() < pairs_held_limit) {
        // Counted once per pair, at its first job. The destructor of `PairListings` lowers the
        // count again, and only when `held` has been set.
        if (!holding) {
          held->held = &pairs_held;
          pairs_held.fetch_add(1);
          holding = true;
        }
        // The job must be complete in `jobs` before `publish` offers it. One push goes with one
        // publish, which keeps the index given to `run_job` in step.
        jobs.push_back({held, left_names, right_names, {}, {}});
        queue->publish();
        continue;
      }
      Decided decided;
      auto done = decide(pair.relative, &l, &r, *left_names, *right_names, decided);
      if (!done) return std::unexpected(done.error());
      take(std::move(decided));
    }
    return true;
  }
};

std::expected<std::string, std::string> root_of(const std::string& path, std::string_view side) {
  auto canonical = platform::canonical_path(path);
  // Names the side in the message, as in "Left folder: ...", since the system's error text alone
  // would not tell which choice was wrong.
  if (!canonical) return fail(fmt::format("{} folder: {}", side, platform::os_error_text(canonical.error())));
  return std::move(*canonical);
}

}  // namespace

std::string fold_name(std::string_view name) {
  // Plain ASCII names skip the conversion to UTF-16 and back; the result is the same as the one
  // below would give.
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(name);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // Ill-formed UTF-8 becomes the replacement character, so two names that differ only in bad bytes
  // can share a key. They then meet the rule for names that fold alike.
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  // The root locale keeps the keys independent of the user's language; Turkish rules would turn
  // "I" into a dotless letter. This is lower-casing only, so "ß" and "SS" stay different names.
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string relative_slash_path(std::string_view relative) { return documents::lossy_utf8(relative); }

std::expected<GlobList, std::string> build_glob_set(std::string_view list) { return compile_glob_list(list); }

bool glob_set_matches(const GlobList& set, std::string_view relative, std::string_view name) {
  // Tries the path from the root as well as the bare name, so "a.txt" also finds "src/a.txt".
  return set.matches(relative) || set.matches(name);
}

std::expected<ListingOutcome, std::string> list_compare_folder(const std::optional<std::string>& folder,
                                                               const SearchGuard& guard, std::size_t& remaining) {
  FolderListing listing;
  if (!folder) return listing;
  listing.path = *folder;
  auto info = platform::link_info(*folder);
  // A folder that is gone, can't be looked at or isn't a folder gives the same sentence.
  if (!info || !info->folder()) return fail(fmt::format("Folder is unavailable: {}", *folder));
  auto opened = platform::open_folder(*folder);
  if (!opened) {
    // Turned into a link or a file since it was looked at.
    if (auto kind = opened.error().kind();
        kind == platform::ErrorKind::IsLink || kind == platform::ErrorKind::NotFolder) {
      return fail(fmt::format("Folder is unavailable: {}", *folder));
    }
    return fail_os(opened.error());
  }
  listing.folder = std::move(*opened);
  // The callback lets a cancel interrupt the listing itself, which may be long for a large folder.
  auto listed = platform::list_folder(listing.folder, [&] { return guard.canceled(); });
  if (!listed) {
    if (listed.error().kind() == platform::ErrorKind::Canceled) return fail(canceled_text);
    return fail_os(listed.error());
  }
  for (platform::DirectoryEntry& entry : listed->entries) {
    if (guard.canceled()) return fail(canceled_text);
    // Tested before counting, so a folder that uses up the allowance exactly is still listed
    // whole. With 2 left and three entries, the third one ends the listing.
    if (remaining == 0) return EntryLimitReached{};
    --remaining;
    std::string key = fold_name(entry.name);
    // Names with the same key gather in one list instead of replacing each other, which is how
    // `decide` notices them. The key is made before the name is moved away.
    listing.names[std::move(key)].push_back({std::move(entry.name), entry.kind});
  }
  // A listing that broke off partway counts as failed; otherwise the names it missed would be
  // reported as present on the other side only.
  if (listed->error) return fail_os(*listed->error);
  return listing;
}

std::expected<ComparisonSide, std::string> read_compare_side(const platform::Folder& folder,
                                                             const std::string& folder_path, const ListedName& entry,
                                                             OpenedEntry* opened) {
  ComparisonSide side;
  auto shown = documents::display_path(documents::join_path(folder_path, entry.name));
  if (!shown) return std::unexpected(shown.error());
  side.path = std::move(*shown);
  // The listing's kind spares a metadata read; a file is looked at once opened.
  if (entry.kind != platform::EntryKind::Regular) {
    side.kind = entry.kind == platform::EntryKind::Folder ? CompareEntryKind::Directory : CompareEntryKind::Other;
    return side;
  }
  auto opened_file = platform::open_reading(&folder, entry.name, false);
  if (!opened_file) {
    // Replaced by a link or a folder since it was listed.
    if (opened_file.error().kind() == platform::ErrorKind::IsLink) {
      side.kind = CompareEntryKind::Other;
      return side;
    }
    if (opened_file.error().kind() == platform::ErrorKind::IsFolder) {
      side.kind = CompareEntryKind::Directory;
      return side;
    }
    return fail_os(opened_file.error());
  }
  platform::File& file = opened_file->file;
  // Asked of the open handle, so that size, time and stamp describe the same file whose bytes are
  // compared later, even if the name has since been given to another.
  auto info = platform::file_info(file);
  if (!info) return fail_os(info.error());
  side.kind = kind_of(*info);
  // What was listed as a regular file may have been replaced by something else before it was
  // opened; such a side carries a kind and a path but no size or stamp.
  if (side.kind != CompareEntryKind::File) return side;
  side.entry_size = info->size;
  side.last_write = documents::intervals_since_1601(info->modified_seconds, info->modified_nanoseconds);
  side.size = info->size;
  side.stamp.emplace(*info);
  // The handle moves to the caller, and the entry keeps a pointer to `folder`, which must
  // therefore stay open and in place until the comparison is over.
  if (opened != nullptr) *opened = OpenedEntry{&folder, entry.name, side.path, std::move(file), *info};
  return side;
}

std::expected<FolderComparison, std::string> compare_folders(const std::string& left, const std::string& right,
                                                             const FolderOptions& options,
                                                             const std::string& request_id,
                                                             const FileComparer& same_bytes,
                                                             const platform::Helpers& helpers) {
  // Registered before any disk access and held until the function returns, so the request can be
  // canceled through its id during the whole run.
  auto guard = register_search(request_id);
  if (!guard) return std::unexpected(guard.error());
  auto left_root = root_of(left, "Left");
  if (!left_root) return std::unexpected(left_root.error());
  auto right_root = root_of(right, "Right");
  if (!right_root) return std::unexpected(right_root.error());
  for (const std::string* root : {&*left_root, &*right_root}) {
    auto info = platform::path_info(*root);
    if (!info || !info->folder()) return fail(choose_two_folders_text);
  }
  Walk walk{options, *guard, same_bytes, {}, {}, {}, {}, {}};
  for (auto [list, into] : {std::pair{&options.include, &walk.include}, std::pair{&options.exclude, &walk.exclude},
                            std::pair{&options.exclude_directories, &walk.exclude_directories}}) {
    auto set = build_glob_set(*list);
    // A bad pattern in any of the three lists ends the comparison before a folder is listed.
    if (!set) return std::unexpected(set.error());
    *into = std::move(*set);
  }
  // One allowance for both trees together, lowered by every entry listed, including those the
  // filters drop later.
  std::size_t remaining = folder_entry_limit;
  walk.stack.push_back({std::string(), *left_root, *right_root});
  // Settling the jobs can add new pairs, when a listed file turned out to be a folder. The outer
  // loop then starts another round with a fresh queue, as the old one has ended.
  while (!walk.stack.empty()) {
    if (helpers.count > 0) {
      // Each job uses up at least one listed entry, so there can't be more jobs than the entry
      // limit. The vector thus never reallocates, which would pull jobs away from under the
      // helpers.
      walk.jobs.reserve(folder_entry_limit);
      walk.queue = platform::WorkQueue::start(helpers, [&walk](std::size_t i) { walk.run_job(i); });
    }
    bool truncated = false;
    while (!walk.stack.empty()) {
      // Moved off the stack first, because `compare_pair` pushes onto it and would invalidate a
      // reference to its last element.
      PendingFolder pair = std::move(walk.stack.back());
      walk.stack.pop_back();
      if (guard->canceled()) break;
      auto went_on = walk.compare_pair(pair, remaining);
      // The helpers refer to `walk`, so they are finished before it goes out of scope. Their own
      // errors are dropped in favor of the one that stopped the walk.
      if (!went_on) {
        (void)walk.settle_jobs();
        return std::unexpected(went_on.error());
      }
      if (!*went_on) {
        truncated = true;
        break;
      }
    }
    if (auto settled = walk.settle_jobs(); !settled) return std::unexpected(settled.error());
    // Checked after settling, so that a truncated result still holds the files already handed to
    // the helpers.
    if (truncated || guard->canceled()) break;
  }
  if (guard->canceled()) return fail(canceled_text);
  // Sorted by place, then moved once: rows are large to move about.
  std::vector<ComparisonRow>& rows = walk.result.rows;
  // Rows arrive in the order of the stack and the jobs. Sorting small indexes leaves the rows in
  // place: for b, a, c the order becomes 1, 0, 2.
  std::vector<std::uint32_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  // Paths are compared byte by byte, so "B" comes before "a", and "a.txt" before "a/b" because "."
  // is lower than "/".
  std::stable_sort(order.begin(), order.end(),
                   [&rows](std::uint32_t a, std::uint32_t b) { return rows[a].relative < rows[b].relative; });
  FolderComparison sorted;
  sorted.truncated = walk.result.truncated;
  sorted.rows.reserve(rows.size());
  // Each index occurs exactly once in `order`, so no row is read after it has been moved from.
  for (std::uint32_t i : order) sorted.rows.push_back(std::move(rows[i]));
  return sorted;
}

}  // namespace bq::workspace
