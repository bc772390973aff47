#include "search/ordered_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "../documents/file_test_support.h"

namespace bq::workspace {
namespace {

using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

// The walk of the rules by plain recursion over the folders as the system
// lists them: hidden entries and links left out, a folder before its
// contents, entries in listing order.
void oracle(const std::string& folder, std::vector<std::string>& out) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || entry.is_symlink()) continue;
    if (entry.is_directory()) {
      oracle(entry.path().string(), out);
    } else {
      out.push_back(entry.path().string());
    }
  }
}

struct Done : FileResult {
  std::string path;
  unsigned worker = 0;
  std::size_t finished = 0;  // place among the finished jobs
};

struct Walked {
  std::vector<std::string> files;
  std::vector<std::size_t> finished;
  std::set<unsigned> workers;
  std::vector<SkippedEntry> skipped;
};

// A job that holds the file `slow` until `ahead` other files are done, so
// that the files after it finish first.
struct SlowFirst {
  std::string slow;
  std::size_t ahead = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t finished = 0;

  std::unique_ptr<FileResult> operator()(const WalkFile& file, unsigned worker) {
    auto out = std::make_unique<Done>();
    out->path = file.path;
    out->worker = worker;
    std::unique_lock lock(mutex);
    if (!slow.empty() && file.path == slow) {
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return finished >= ahead; });
    }
    out->finished = finished++;
    changed.notify_all();
    return out;
  }
};

// Helpers start helpers, so the pool takes threads from several threads.
WalkThreads threads_of(unsigned helpers, std::vector<std::thread>& pool) {
  auto lock = std::make_shared<std::mutex>();
  return {[&pool, lock](std::function<void()> job) {
            std::lock_guard hold(*lock);
            pool.emplace_back(std::move(job));
          },
          helpers};
}

Walked walk(const WalkSettings& settings, const std::string& root, FileJob job, unsigned helpers) {
  std::vector<std::thread> pool;
  Walked out;
  {
    auto walk = OrderedWalk::start(settings, root, nullptr, std::move(job), threads_of(helpers, pool));
    EXPECT_TRUE(walk.has_value());
    if (!walk) return out;
    while (auto item = (*walk)->next()) {
      if (auto* entry = std::get_if<SkippedEntry>(&item->item)) {
        out.skipped.push_back(*entry);
        continue;
      }
      auto& file = std::get<WalkFile>(item->item);
      out.files.push_back(file.path);
      auto* done = static_cast<Done*>(item->result.get());
      EXPECT_NE(done, nullptr);
      if (done == nullptr) continue;
      EXPECT_EQ(done->path, file.path);
      out.finished.push_back(done->finished);
      out.workers.insert(done->worker);
    }
  }
  for (auto& thread : pool) thread.join();
  return out;
}

class OrderedWalkTrees : public ::testing::Test {
 public:
  std::string file(const std::string& relative, std::string_view bytes = "x\n") {
    const std::string path = dir / relative;
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, bytes);
    return path;
  }
  TempFolder dir;
};

// Whatever thread lists a folder or finishes a file first, the items come
// out in the order of the walk on one thread.
TEST_F(OrderedWalkTrees, ItemsComeOutInWalkOrderWhenLaterFoldersFinishFirst) {
  struct Tree {
    const char* name;
    std::function<std::string(OrderedWalkTrees&)> make;  // the root; the slow file is the first walked
  };
  const Tree trees[] = {
      {"an early file held back while many small later files finish",
       [](OrderedWalkTrees& t) {
         for (int i = 0; i < 40; ++i) t.file("early/f" + std::to_string(i));
         for (int f = 0; f < 30; ++f) {
           for (int i = 0; i < 20; ++i) t.file("early/later" + std::to_string(f) + "/g" + std::to_string(i));
         }
         return t.dir / "early";
       }},
      {"deep",
       [](OrderedWalkTrees& t) {
         std::string path = "deep";
         for (int depth = 0; depth < 60; ++depth) {
           path += "/d" + std::to_string(depth);
           t.file(path + "/a");
           t.file(path + "/b");
         }
         return t.dir / "deep";
       }},
      {"wide",
       [](OrderedWalkTrees& t) {
         for (int i = 0; i < 1500; ++i) t.file("wide/f" + std::to_string(i));
         for (int i = 0; i < 150; ++i) t.file("wide/sub" + std::to_string(i) + "/only");
         return t.dir / "wide";
       }},
      {"links, hidden entries and empty folders",
       [](OrderedWalkTrees& t) {
         for (int i = 0; i < 30; ++i) {
           t.file("mixed/d" + std::to_string(i) + "/x");
           t.file("mixed/d" + std::to_string(i) + "/.hidden");
           fs::create_directories(t.dir / ("mixed/empty" + std::to_string(i) + "/inner"));
           fs::create_symlink(t.dir / "mixed/d0/x", t.dir / ("mixed/d" + std::to_string(i) + "/link"));
           fs::create_directory_symlink(t.dir / "mixed", t.dir / ("mixed/d" + std::to_string(i) + "/loop"));
         }
         t.file("mixed/.git/objects/o");
         return t.dir / "mixed";
       }},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.name);
    const std::string root = tree.make(*this);
    std::vector<std::string> expected;
    oracle(root, expected);
    ASSERT_GT(expected.size(), 10u);
    auto job = std::make_shared<SlowFirst>();
    job->slow = expected.front();
    job->ahead = std::min<std::size_t>(expected.size() - 1, 25);
    Walked walked = walk({}, root, [job](const WalkFile& f, unsigned w) { return (*job)(f, w); }, 7);
    EXPECT_EQ(walked.files, expected);
    EXPECT_TRUE(walked.skipped.empty());
    ASSERT_FALSE(walked.finished.empty());
    // The first file finished after the files after it: the order is the
    // walk's, not the order in which the work was done.
    EXPECT_GE(walked.finished.front(), job->ahead);
    EXPECT_GT(walked.workers.size(), 1u);
    // One thread alone gives the same order.
    auto plain = std::make_shared<SlowFirst>();
    Walked alone = walk({}, root, [plain](const WalkFile& f, unsigned w) { return (*plain)(f, w); }, 0);
    EXPECT_EQ(alone.files, expected);
    EXPECT_EQ(alone.workers, std::set<unsigned>{0});
  }
}

TEST_F(OrderedWalkTrees, SkippedEntriesKeepTheirPlaceAmongTheFiles) {
  // Targets: a missing one first, then a file, a folder holding that file
  // again, and a special file; the skipped target comes before any file, the
  // file is handed out once, where it comes first.
  const std::string a = file("t/a.txt");
  for (int i = 0; i < 50; ++i) file("t/sub/f" + std::to_string(i));
  ASSERT_EQ(::mkfifo((dir / "t/sub/pipe").c_str(), 0644), 0);
  WalkSettings settings;
  settings.targets = std::vector<SearchTarget>{{SearchTarget::Kind::File, dir / "missing"},
                                               {SearchTarget::Kind::File, a},
                                               {SearchTarget::Kind::Folder, dir / "t"}};
  auto job = std::make_shared<SlowFirst>();
  job->slow = fs::canonical(a).string();
  job->ahead = 20;
  Walked several = walk(settings, dir.path(), [job](const WalkFile& f, unsigned w) { return (*job)(f, w); }, 5);
  auto plain = std::make_shared<SlowFirst>();
  Walked alone = walk(settings, dir.path(), [plain](const WalkFile& f, unsigned w) { return (*plain)(f, w); }, 0);
  EXPECT_EQ(several.files, alone.files);
  ASSERT_EQ(several.skipped.size(), 1u);
  EXPECT_EQ(several.skipped[0].reason, skip_reason::target_unusable);
  const std::string canonical_a = fs::canonical(a).string();
  EXPECT_EQ(std::count(several.files.begin(), several.files.end(), canonical_a), 1);
  EXPECT_EQ(several.files.front(), canonical_a);
  EXPECT_EQ(several.files.size(), 1u + 50u + 1u);  // the pipe is handed out; only its read is refused
}

TEST(OrderedWalk, WithoutHelpersTheCommittingThreadDoesEveryJob) {
  TempFolder dir;
  for (int i = 0; i < 20; ++i) write_file(dir / ("f" + std::to_string(i)), "x");
  std::set<std::thread::id> ran_on;
  auto walk =
      OrderedWalk::start({}, dir.path(), nullptr, [&](const WalkFile&, unsigned worker) -> std::unique_ptr<FileResult> {
        EXPECT_EQ(worker, 0u);
        ran_on.insert(std::this_thread::get_id());
        return std::make_unique<Done>();
      });
  ASSERT_TRUE(walk.has_value());
  std::size_t count = 0;
  while ((*walk)->next()) ++count;
  EXPECT_EQ(count, 20u);
  EXPECT_EQ(ran_on, std::set<std::thread::id>{std::this_thread::get_id()});
}

// The helpers start one another; every one asked for takes part. Each job
// waits until every worker is inside one, so the walk cannot finish with a
// helper missing.
TEST(OrderedWalk, EveryHelperAskedForTakesPart) {
  TempFolder dir;
  for (int i = 0; i < 60; ++i) {
    const std::string folder = dir / ("d" + std::to_string(i % 6));
    fs::create_directories(folder);
    write_file(folder + "/f" + std::to_string(i), "x");
  }
  for (unsigned helpers : {1u, 2u, 6u, 11u}) {
    SCOPED_TRACE(helpers);
    std::mutex mutex;
    std::condition_variable changed;
    std::set<unsigned> inside;
    std::vector<std::thread> pool;
    {
      auto walk = OrderedWalk::start(
          {}, dir.path(), nullptr,
          [&](const WalkFile&, unsigned worker) -> std::unique_ptr<FileResult> {
            std::unique_lock lock(mutex);
            inside.insert(worker);
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return inside.size() == helpers + 1; });
            return std::make_unique<Done>();
          },
          threads_of(helpers, pool));
      ASSERT_TRUE(walk.has_value());
      std::size_t count = 0;
      while ((*walk)->next()) ++count;
      EXPECT_EQ(count, 60u);
    }
    for (auto& thread : pool) thread.join();
    std::set<unsigned> all;
    for (unsigned worker = 0; worker <= helpers; ++worker) all.insert(worker);
    EXPECT_EQ(inside, all);
  }
}

TEST(OrderedWalk, AHelperStartingAfterCloseTouchesNothing) {
  TempFolder dir;
  for (int i = 0; i < 20; ++i) write_file(dir / ("f" + std::to_string(i)), "x");
  std::vector<std::function<void()>> late;
  std::atomic<int> jobs{0};
  {
    auto walk = OrderedWalk::start({}, dir.path(), nullptr,
                                   [&](const WalkFile&, unsigned) -> std::unique_ptr<FileResult> {
                                     jobs.fetch_add(1);
                                     return nullptr;
                                   },
                                   {[&](std::function<void()> job) { late.push_back(std::move(job)); }, 2});
    ASSERT_TRUE(walk.has_value());
    (*walk)->close();
  }
  // The helpers start only after the walk is gone.
  for (auto& helper : late) std::thread(helper).join();
  EXPECT_EQ(jobs.load(), 0);
}

TEST(OrderedWalk, JobsThatReportNothingHandOutNothing) {
  TempFolder dir;
  for (int i = 0; i < 30; ++i) write_file(dir / ("f" + std::to_string(i)), i % 3 == 0 ? "keep" : "drop");
  std::vector<std::thread> pool;
  std::size_t handed = 0;
  {
    auto walk = OrderedWalk::start(
        {}, dir.path(), nullptr,
        [](const WalkFile& file, unsigned) -> std::unique_ptr<FileResult> {
          if (testing::read_file(file.path) != "keep") return nullptr;
          return std::make_unique<Done>();
        },
        threads_of(3, pool));
    ASSERT_TRUE(walk.has_value());
    while (auto item = (*walk)->next()) {
      ++handed;
      EXPECT_NE(item->result, nullptr);
    }
  }
  for (auto& thread : pool) thread.join();
  EXPECT_EQ(handed, 10u);
}

}  // namespace
}  // namespace bq::workspace
