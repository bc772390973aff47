// Child processes started from an argument vector (never through a shell):
// plain runs with standard output piped, captured runs in a process group of
// their own with both output streams piped, and detached starts.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace bq::platform {

struct ProgramRun {
  std::string program;  // found on PATH when it has no "/"
  std::vector<std::string> arguments;
  std::string folder;  // working folder
  std::vector<std::pair<std::string, std::string>> set_environment;
  std::vector<std::string> remove_environment;
};

struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // exit code, or the signal number
};

enum class Stream { Output, Errors };

class Child {
 public:
  // Fails with errno when the program cannot be started (ENOENT when missing).
  static Sys<Child> start(const ProgramRun& run);
  // A captured run: `run.program` is taken as given (no PATH search), the child
  // leads a new process group, standard input is the null device and standard
  // output and error are non-blocking pipes. An argument holding NUL fails with
  // EINVAL before anything starts.
  static Sys<Child> start_captured(const ProgramRun& run);

  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();  // kills and reaps a child that was not waited for

  // Reads standard output; 0 at its end.
  Sys<std::size_t> read_output(std::span<unsigned char> buffer);
  void close_output();
  void kill();
  Sys<ExitStatus> wait();

  // Captured runs only. The bytes waiting on a stream, read without blocking:
  // none when nothing is waiting, 0 at the stream's end.
  Sys<std::optional<std::size_t>> read_waiting(Stream stream, std::span<unsigned char> buffer);
  // How many bytes a stream's pipe holds.
  std::size_t pipe_capacity(Stream stream) const;
  // Waits at most `limit` for bytes or the end on an open stream, or for the
  // child's exit (a closed stream is not watched).
  void wait_for_activity(std::chrono::milliseconds limit, bool watch_output, bool watch_errors);
  // The exit status once the child has ended, without reaping it. After
  // wait() the streams of a captured run can still be read.
  Sys<std::optional<ExitStatus>> exit_status();
  // Ends the child and every process of its group. Call it before wait(), so
  // the group's number cannot have passed to another process.
  void kill_group();
  // The process group's number (the child's id), -1 when there is none.
  int group() const { return group_ ? pid_ : -1; }

 private:
  Child(int pid, File output) : pid_(pid), output_(std::move(output)) {}
  int pid_ = -1;
  File output_;
  File errors_;
  File exit_watch_;  // a pidfd, when the system has them
  bool group_ = false;
  std::size_t output_capacity_ = 0;
  std::size_t errors_capacity_ = 0;
};

// Whether the file at `path` may be run by this process (access X_OK).
bool may_execute(const std::string& path);

// Starts `run.program` (taken as given) detached in a session of its own with
// all three standard streams on the null device, and does not wait for it;
// no zombie is left behind. Fails with the start's error number.
Sys<void> launch_detached(const ProgramRun& run);

// The current working folder, or the system's error.
Sys<std::string> working_folder();

// Sets an environment variable for this process and the libraries in it
// only: every program it starts (tools, git, launched handlers, a restart)
// gets the environment this process was given. Call it at start-up, before
// other threads run.
void set_own_environment(const std::string& name, const std::string& value);
// What set_own_environment changed: each name with the value it had at start
// (none when it was unset).
std::vector<std::pair<std::string, std::optional<std::string>>> own_environment();
// The environment a started program gets: this process's, with the values of
// set_own_environment undone.
std::vector<std::string> inherited_environment();

// Keeps a write past the file-size limit, or into a closed pipe or socket,
// from ending the process: such writes fail with EFBIG or EPIPE instead.
// Programs it starts begin with these signals at their defaults.
void keep_write_signals_from_ending_process();

// Grows this process's table of open descriptors to hold at least `slots`
// (within the process's limit) at once, so that threads opening many files
// later never wait for it to grow. Call it before any thread starts: the
// table grows under a lock that waits for every thread in the process.
void reserve_descriptor_slots(int slots);

// Sets how the allocator takes memory from the system:
// - every allocation of 256 KiB or more is a mapping of its own, handed back
//   to the system when freed. Otherwise the allocator raises that bound as
//   large blocks come and go and keeps what they leave in each thread's heap,
//   which a search on many threads reading large files multiplies;
// - a heap grows 1 MiB at a time, not 128 KiB: every growth takes the
//   process' memory map lock that the page faults of all threads need, and a
//   search's threads growing their heaps at once stalled one another.
void set_allocator_policy();

// The exit code a status stands for: the code of a normal exit, 128 plus the
// signal for a child ended by a signal.
int exit_code_of(const ExitStatus& status);

}  // namespace bq::platform
