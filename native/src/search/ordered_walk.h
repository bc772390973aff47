// The workspace walk on several threads. Folders wait on one stack, the first
// entries on top; whichever thread takes a folder lists it and puts its
// entries back on the stack, and whichever thread takes a file runs the
// caller's job on it. Every entry has its place in its folder from the moment
// the folder is listed, so the items come out on the committing thread in
// exactly the order of the walk on one thread: an item is handed out when
// every item before it has been handed out, whoever finished first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "search/glob_list.h"
#include "search/search_cancel.h"
#include "search/workspace_walk.h"

namespace bq::workspace {

// What the job of one file leaves for the committing thread.
struct FileResult {
  virtual ~FileResult() = default;
  // What the result costs to keep while it waits for the items before it
  // (1 for a file with nothing to report).
  virtual std::size_t weight() const { return 1; }
};

// Runs on whichever thread takes the file: `worker` is 0 on the committing
// thread and 1 to `helpers` on the helpers, so a job may keep state per
// worker. Nothing is run once the walk is closing.
using FileJob = std::function<std::unique_ptr<FileResult>(const WalkFile& file, unsigned worker)>;

struct WalkThreads {
  // Starts a job on another thread (a pool's); none: no helpers. The helpers
  // call it too, to start the others, while the walk is open.
  std::function<void(std::function<void()>)> spawn;
  unsigned helpers = 0;
};

struct OrderedItem {
  WalkItem item;
  std::unique_ptr<FileResult> result;  // the job's, for a file
};

// Items done ahead of the oldest one not handed out, in result weight: the
// helpers wait beyond it, so a slow early file cannot make the walk hold the
// results of the whole tree.
inline constexpr std::size_t ahead_weight_limit = 16384;

class OrderedWalk {
 public:
  // Compiles the glob lists, resolves the targets and starts the helpers.
  // Without a cancel guard the walk cannot be stopped but by close().
  static std::expected<std::unique_ptr<OrderedWalk>, std::string> start(const WalkSettings& settings,
                                                                        const std::string& root,
                                                                        const SearchGuard* cancel, FileJob job = {},
                                                                        const WalkThreads& threads = {});
  ~OrderedWalk();
  OrderedWalk(const OrderedWalk&) = delete;
  OrderedWalk& operator=(const OrderedWalk&) = delete;

  // The next item in walk order, or nothing at the end (and for ever after a
  // cancel). An item nobody has taken yet is done on this thread; one that
  // another thread works on is waited for. A job's exception comes out here.
  std::optional<OrderedItem> next();

  // Runs on the committing thread just before it waits for another thread.
  void on_wait(std::function<void()> hook) { on_wait_ = std::move(hook); }

  // Stops the helpers and waits until none runs anything of the walk's owner.
  void close();

  // The helpers asked for (some may not have started yet).
  unsigned helpers() const { return helpers_; }

  struct Node;
  struct Child;
  struct Shared;

 private:
  OrderedWalk() = default;
  bool settle(Node& node, Child& child);

  std::shared_ptr<Shared> shared_;
  std::deque<SkippedEntry> waiting_;
  struct Frame {
    std::shared_ptr<Node> node;
    std::size_t next = 0;
  };
  std::vector<Frame> frames_;
  std::unordered_set<std::string> handed_out_;
  std::function<void()> on_wait_;
  unsigned helpers_ = 0;
  bool stopped_ = false;
  bool closed_ = false;
};

}  // namespace bq::workspace
