// The asynchronous runtime: worker threads for command tasks and a separate
// blocking pool for file, network and process work.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace bq::app {

class Runtime {
 public:
  // Zero picks a size from the machine's core count.
  explicit Runtime(unsigned workers = 0, unsigned blocking = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a task on the worker threads.
  void spawn(std::function<void()> task);
  // Runs `job` on the blocking pool, then `done` on a worker thread with the
  // job's failure text when it threw (empty when it ended normally).
  void run_blocking(std::function<void()> job, std::function<void(std::string failure)> done);

  // Waits for every task and job to end; no new work is accepted afterwards.
  void join();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// The text a call is answered with when its blocking job threw.
std::string job_failure_text(std::exception_ptr error);

}  // namespace bq::app
