#include "search/ordered_walk.h"

#include <algorithm>
#include <variant>

#include "documents/paths.h"
#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/threads.h"

namespace bq::workspace {
namespace {

enum : std::uint32_t { Pending = 0, Claimed = 1, Done = 2 };

// The last component of a path; the whole path when it has none.
std::string_view last_component(std::string_view path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  while (trimmed.size() > 2 && trimmed.ends_with("/.")) trimmed.remove_suffix(2);
  const std::size_t slash = trimmed.rfind('/');
  std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return path;
  return name;
}

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

SkippedEntry skipped(std::optional<std::string> path, std::string_view reason) { return {std::move(path), reason}; }

SkippedEntry unreadable_folder(std::string path, const platform::SystemError& error) {
  return skipped(std::move(path), platform::error_kind(error) == platform::ErrorKind::IsLink
                                      ? skip_reason::folder_link_loop
                                      : skip_reason::folder_unreadable);
}

// One target: its canonical path as a root, or the skipped entry it makes.
std::variant<std::string, SkippedEntry> resolve_search_target(const SearchTarget& target) {
  auto unusable = [&] { return skipped(target.path, skip_reason::target_unusable); };
  auto canonical = platform::canonical_path(target.path);
  if (!canonical) return unusable();
  auto kind = platform::path_kind(*canonical);
  if (!kind) return unusable();
  const bool folder = *kind == platform::EntryKind::Folder;
  if ((target.kind == SearchTarget::Kind::Folder) != folder) return unusable();
  return std::move(*canonical);
}

}  // namespace

// What became of one entry, left by the thread that took it.
struct Outcome {
  std::shared_ptr<OrderedWalk::Node> node;  // a folder, listed
  std::optional<SkippedEntry> skipped;
  std::optional<WalkFile> file;  // none with nothing else: left out
  std::string canonical;         // targets: the file's canonical path
  bool hidden_path = false;      // targets: the canonical path cannot be shown
  std::unique_ptr<FileResult> result;
  std::exception_ptr failure;
  std::size_t weight = 1;
  bool ahead = false;  // counted in the weight done ahead
};

struct OrderedWalk::Child {
  std::string name;  // in its folder; a root's whole path
  platform::EntryKind kind = platform::EntryKind::Regular;
  bool root = false;
  std::atomic<std::uint32_t> state{Pending};
  std::unique_ptr<Outcome> outcome;
};

struct OrderedWalk::Node {
  std::string path;
  std::size_t depth = 0;
  std::shared_ptr<const platform::Folder> folder;  // kept open while its entries are worked on
  std::unique_ptr<Child[]> children;
  std::size_t count = 0;
  std::optional<platform::SystemError> error;  // a read failure after the entries
  std::atomic<std::size_t> unfinished{0};

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // A tree listed far ahead is taken apart a node at a time, not by recursion.
  ~Node() {
    std::vector<std::shared_ptr<Node>> later;
    auto detach = [&](Node& node) {
      for (std::size_t i = 0; i < node.count; ++i) {
        if (auto& outcome = node.children[i].outcome; outcome && outcome->node)
          later.push_back(std::move(outcome->node));
      }
    };
    detach(*this);
    while (!later.empty()) {
      std::shared_ptr<Node> node = std::move(later.back());
      later.pop_back();
      if (node.use_count() == 1) detach(*node);
    }
  }
};

// What the helpers share with the committing thread; they keep it alive.
struct OrderedWalk::Shared {
  FileJob job;
  const SearchGuard* cancel = nullptr;
  GlobList include;
  GlobList exclude;
  GlobList exclude_directories;
  bool include_hidden = false;
  std::optional<std::size_t> max_depth;
  bool targets = false;
  unsigned helpers = 0;

  // Folders whose entries wait for a thread: each element hands out its
  // node's entries from `next` on, so the first entries are always on top.
  struct Waiting {
    std::shared_ptr<Node> node;
    std::size_t next = 0;
  };
  std::mutex mutex;
  std::vector<Waiting> stack;
  std::atomic<std::size_t> queued{0};
  std::atomic<int> sleepers{0};
  std::atomic<std::uint32_t> signal{0};  // bumped to wake sleeping helpers

  std::atomic<const Child*> waited{nullptr};  // what the committing thread waits for
  std::atomic<std::size_t> ahead{0};          // weight done and not handed out
  std::atomic<int> held_back{0};              // helpers waiting for the weight to drop
  std::atomic<std::uint32_t> progress{0};

  std::atomic<bool> closed{false};
  std::atomic<std::uint32_t> active{0};

  bool canceled() const { return cancel != nullptr && cancel->canceled(); }
  bool stopping() const { return closed.load(std::memory_order_relaxed) || canceled(); }

  std::shared_ptr<Node> list(const Node* parent, const Child& child, platform::SystemError& error);
  void file_outcome(std::unique_ptr<Outcome>& out, std::string path, platform::EntryKind kind,
                    std::shared_ptr<const platform::Folder> folder, std::string name, unsigned worker);
  // `owner`: the committing thread takes the entry it hands out next.
  bool process(Node& node, Child& child, unsigned worker, bool owner = false);
  void publish(const std::shared_ptr<Node>& node);
  bool take(std::shared_ptr<Node>& node, std::size_t& index);
  void serve(unsigned worker);
  // Starts the helpers below `worker` in a tree (1 starts 2 and 3, 2 starts 4
  // and 5...), so that no thread spends long waking the others.
  static void run_helper(const std::shared_ptr<Shared>& self, unsigned worker);
  std::function<void(std::function<void()>)> spawn;
};

std::shared_ptr<OrderedWalk::Node> OrderedWalk::Shared::list(const Node* parent, const Child& child,
                                                             platform::SystemError& error) {
  const std::function<bool()> stopped = [this] { return stopping(); };
  auto node = std::make_shared<Node>();
  auto listing = [&] {
    if (parent == nullptr) {
      node->path = child.name;
      return platform::list_directory(node->path, true, stopped, true);
    }
    node->path = documents::join_path(parent->path, child.name);
    node->depth = parent->depth + 1;
    return parent->folder ? platform::list_directory_in(*parent->folder, child.name, stopped, true)
                          : platform::list_directory(node->path, false, stopped, true);
  }();
  if (!listing) {
    error = listing.error();
    return nullptr;
  }
  // Hidden entries, links, excluded folders and folders below the depth
  // limit are left out here; folders are walked, files worked on.
  const bool enter = !max_depth || node->depth + 1 < *max_depth;
  std::vector<platform::DirectoryEntry>& entries = listing->entries;
  auto kept = [&](const platform::DirectoryEntry& entry) {
    if (!include_hidden && hidden(entry.name)) return false;
    if (entry.kind == platform::EntryKind::Link) return false;
    if (entry.kind != platform::EntryKind::Folder) return true;
    if (!enter) return false;
    return exclude_directories.pattern_count() == 0 || !exclude_directories.matches(name_text(entry.name));
  };
  const std::size_t count = static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), kept));
  node->children = std::make_unique<Child[]>(count);
  std::size_t at = 0;
  for (platform::DirectoryEntry& entry : entries) {
    if (!kept(entry)) continue;
    node->children[at].name = std::move(entry.name);
    node->children[at].kind = entry.kind;
    ++at;
  }
  node->count = count;
  node->error = listing->error;
  node->unfinished.store(count);
  if (count > 0) node->folder = std::move(listing->folder);
  return node;
}

// A file left out by the include and exclude lists, or whose job reports
// nothing, leaves no outcome at all.
// `name` is the file's name in `folder`, empty for a root.
void OrderedWalk::Shared::file_outcome(std::unique_ptr<Outcome>& out, std::string path, platform::EntryKind kind,
                                       std::shared_ptr<const platform::Folder> folder, std::string name,
                                       unsigned worker) {
  if (include.pattern_count() > 0 || exclude.pattern_count() > 0) {
    const std::string text = name_text(name.empty() ? last_component(path) : std::string_view(name));
    if (include.pattern_count() > 0 && !include.matches(text)) return;
    if (exclude.matches(text)) return;
  }
  if (!folder) name.clear();
  if (targets) {
    // Every file keeps its canonical path, so that a later copy is dropped.
    out = std::make_unique<Outcome>();
    auto canonical = platform::canonical_path(path);
    if (!canonical) {
      out->skipped = skipped(std::move(path), skip_reason::no_access);
      return;
    }
    out->canonical = std::move(*canonical);
    auto shown = documents::display_path(out->canonical);
    if (!shown) {
      out->hidden_path = true;
      return;
    }
    path = std::move(*shown);
  }
  WalkFile file{std::move(path), kind, std::move(folder), std::move(name)};
  std::unique_ptr<FileResult> result;
  if (job) {
    if (stopping()) return;
    result = job(file, worker);
    file.folder.reset();
    if (!result && !targets) return;
  }
  if (!out) out = std::make_unique<Outcome>();
  if (result) out->weight = std::max<std::size_t>(result->weight(), 1);
  out->file = std::move(file);
  out->result = std::move(result);
}

bool OrderedWalk::Shared::process(Node& node, Child& child, unsigned worker, bool owner) {
  std::uint32_t expected = Pending;
  if (!child.state.compare_exchange_strong(expected, Claimed)) return false;
  std::unique_ptr<Outcome> out;
  auto folder_outcome = [&](const Node* parent, std::string path) {
    out = std::make_unique<Outcome>();
    platform::SystemError error(0);
    out->node = list(parent, child, error);
    if (!out->node) {
      out->skipped = unreadable_folder(std::move(path), error);
    } else if (out->node->count > 0 && helpers > 0) {
      publish(out->node);
    }
  };
  try {
    if (child.root) {
      auto kind = platform::path_kind(child.name);
      if (!kind) {
        out = std::make_unique<Outcome>();
        out->skipped = unreadable_folder(child.name, kind.error());
      } else if (*kind != platform::EntryKind::Folder) {
        file_outcome(out, child.name, *kind, nullptr, {}, worker);
      } else {
        folder_outcome(nullptr, child.name);
      }
    } else if (child.kind == platform::EntryKind::Folder) {
      folder_outcome(&node, documents::join_path(node.path, child.name));
    } else {
      // Nothing reads a file's name in its folder once it is taken.
      std::string path = documents::join_path(node.path, child.name);
      file_outcome(out, std::move(path), child.kind, node.folder, std::move(child.name), worker);
    }
  } catch (...) {
    if (!out) out = std::make_unique<Outcome>();
    out->failure = std::current_exception();
  }
  if (out && !owner) {
    out->ahead = true;
    ahead.fetch_add(out->weight);
  }
  child.outcome = std::move(out);
  child.state.store(Done);
  if (waited.load() == &child) platform::wake_waiters(child.state, 0);
  // The last entry done: the folder's files are all opened.
  if (node.unfinished.fetch_sub(1) == 1) node.folder.reset();
  return true;
}

void OrderedWalk::Shared::publish(const std::shared_ptr<Node>& node) {
  {
    std::lock_guard lock(mutex);
    stack.push_back({node, 0});
    queued.store(stack.size());
  }
  if (const int sleeping = sleepers.load(); sleeping > 0) {
    signal.fetch_add(1);
    platform::wake_waiters(signal, static_cast<int>(std::min<std::size_t>(node->count, sleeping)));
  }
}

bool OrderedWalk::Shared::take(std::shared_ptr<Node>& node, std::size_t& index) {
  std::lock_guard lock(mutex);
  if (stack.empty()) return false;
  Waiting& top = stack.back();
  index = top.next++;
  if (top.next >= top.node->count) {
    node = std::move(top.node);
    stack.pop_back();
    queued.store(stack.size());
  } else {
    node = top.node;
  }
  return true;
}

void OrderedWalk::Shared::serve(unsigned worker) {
  while (!stopping()) {
    if (ahead.load() >= ahead_weight_limit) {
      const std::uint32_t seen = progress.load();
      held_back.fetch_add(1);
      if (ahead.load() >= ahead_weight_limit && !closed.load()) platform::wait_while_equal(progress, seen);
      held_back.fetch_sub(1);
      continue;
    }
    std::shared_ptr<Node> node;
    std::size_t index = 0;
    if (take(node, index)) {
      process(*node, node->children[index], worker);
      continue;
    }
    const std::uint32_t seen = signal.load();
    sleepers.fetch_add(1);
    if (queued.load() == 0 && !closed.load()) platform::wait_while_equal(signal, seen);
    sleepers.fetch_sub(1);
  }
}

void OrderedWalk::Shared::run_helper(const std::shared_ptr<Shared>& self, unsigned worker) {
  Shared& shared = *self;
  shared.active.fetch_add(1);
  // A helper that starts after the walk closed touches nothing of its owner.
  if (!shared.closed.load()) {
    for (const unsigned below : {2 * worker, 2 * worker + 1}) {
      if (below > shared.helpers || shared.stopping()) break;
      shared.spawn([self, below] { run_helper(self, below); });
    }
    shared.serve(worker);
  }
  shared.active.fetch_sub(1);
  platform::wake_waiters(shared.active, 0);
}

std::expected<std::unique_ptr<OrderedWalk>, std::string> OrderedWalk::start(const WalkSettings& settings,
                                                                            const std::string& root,
                                                                            const SearchGuard* cancel, FileJob job,
                                                                            const WalkThreads& threads) {
  auto include = compile_glob_list(settings.include);
  if (!include) return std::unexpected(include.error());
  auto exclude = compile_glob_list(settings.exclude);
  if (!exclude) return std::unexpected(exclude.error());
  auto exclude_directories = compile_glob_list(settings.exclude_directories);
  if (!exclude_directories) return std::unexpected(exclude_directories.error());

  std::unique_ptr<OrderedWalk> walk(new OrderedWalk());
  std::vector<std::string> roots;
  if (!settings.targets) {
    roots.push_back(root);
  } else {
    std::unordered_set<std::string> taken;
    for (const SearchTarget& target : *settings.targets) {
      if (cancel != nullptr && cancel->canceled()) break;
      auto resolved = resolve_search_target(target);
      if (auto* entry = std::get_if<SkippedEntry>(&resolved)) {
        walk->waiting_.push_back(std::move(*entry));
        continue;
      }
      std::string& canonical = std::get<std::string>(resolved);
      if (!taken.insert(canonical).second) continue;
      roots.push_back(std::move(canonical));
    }
  }

  auto shared = std::make_shared<Shared>();
  shared->job = std::move(job);
  shared->cancel = cancel;
  shared->include = std::move(*include);
  shared->exclude = std::move(*exclude);
  shared->exclude_directories = std::move(*exclude_directories);
  shared->include_hidden = settings.include_hidden;
  if (settings.top_level_only) shared->max_depth = 1;
  shared->targets = settings.targets.has_value();
  walk->shared_ = shared;
  if (roots.empty()) return walk;

  // The roots are the entries of a node above them all.
  auto top = std::make_shared<Node>();
  top->children = std::make_unique<Child[]>(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    top->children[i].name = std::move(roots[i]);
    top->children[i].root = true;
  }
  top->count = roots.size();
  top->unfinished.store(roots.size());
  walk->frames_.push_back({top, 0});

  if (threads.spawn && threads.helpers > 0) {
    shared->helpers = threads.helpers;
    walk->helpers_ = threads.helpers;
    shared->spawn = threads.spawn;
    shared->publish(top);
    threads.spawn([shared] { Shared::run_helper(shared, 1); });
  }
  return walk;
}

OrderedWalk::~OrderedWalk() { close(); }

void OrderedWalk::close() {
  if (closed_) return;
  closed_ = true;
  Shared& shared = *shared_;
  shared.closed.store(true);
  shared.signal.fetch_add(1);
  platform::wake_waiters(shared.signal, 0);
  shared.progress.fetch_add(1);
  platform::wake_waiters(shared.progress, 0);
  for (std::uint32_t active = shared.active.load(); active != 0; active = shared.active.load()) {
    platform::wait_while_equal(shared.active, active);
  }
  std::lock_guard lock(shared.mutex);
  shared.stack.clear();
  shared.queued.store(0);
}

bool OrderedWalk::settle(Node& node, Child& child) {
  Shared& shared = *shared_;
  if (child.state.load() == Done || shared.process(node, child, 0, true)) return true;
  // Another thread works on it: take the next entries meanwhile, so that this
  // thread sleeps only when there is nothing left to take.
  while (child.state.load() != Done) {
    std::shared_ptr<Node> other;
    std::size_t index = 0;
    if (shared.ahead.load() < ahead_weight_limit && shared.take(other, index)) {
      shared.process(*other, other->children[index], 0);
      continue;
    }
    if (on_wait_) on_wait_();
    shared.waited.store(&child);
    while (child.state.load() != Done) platform::wait_while_equal(child.state, Claimed);
    shared.waited.store(nullptr);
  }
  return true;
}

std::optional<OrderedItem> OrderedWalk::next() {
  if (stopped_) return std::nullopt;
  if (!waiting_.empty()) {
    SkippedEntry entry = std::move(waiting_.front());
    waiting_.pop_front();
    return OrderedItem{std::move(entry), nullptr};
  }
  Shared& shared = *shared_;
  for (;;) {
    if (shared.canceled()) {
      stopped_ = true;
      return std::nullopt;
    }
    if (frames_.empty()) return std::nullopt;
    Frame& frame = frames_.back();
    Node& node = *frame.node;
    if (frame.next >= node.count) {
      std::optional<SkippedEntry> failed;
      if (node.error) failed = unreadable_folder(node.path, *node.error);
      frames_.pop_back();
      if (failed) return OrderedItem{std::move(*failed), nullptr};
      continue;
    }
    Child& child = node.children[frame.next++];
    settle(node, child);
    std::unique_ptr<Outcome> out = std::move(child.outcome);
    if (!out) continue;  // nothing to hand out
    if (out->ahead) {
      const std::size_t left = shared.ahead.fetch_sub(out->weight) - out->weight;
      if (shared.held_back.load() > 0 && left < ahead_weight_limit / 2) {
        shared.progress.fetch_add(1);
        platform::wake_waiters(shared.progress, 0);
      }
    }
    if (out->failure) std::rethrow_exception(out->failure);
    if (shared.canceled()) {
      stopped_ = true;
      return std::nullopt;
    }
    if (out->node) {
      frames_.push_back({std::move(out->node), 0});
      continue;
    }
    if (out->skipped) return OrderedItem{std::move(*out->skipped), nullptr};
    if (!out->file && !out->hidden_path) continue;
    if (shared.targets) {
      // A file reached through two targets is handed out where it comes first.
      if (!handed_out_.insert(out->canonical).second) continue;
      if (out->hidden_path) return OrderedItem{skipped(std::move(out->canonical), skip_reason::no_access), nullptr};
    }
    return OrderedItem{std::move(*out->file), std::move(out->result)};
  }
}

}  // namespace bq::workspace
