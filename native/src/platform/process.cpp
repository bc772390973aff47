/*
 * Starts other programs and follows them to their end, and sets up this process's own environment,
 * signals, allocator and descriptor table. A run becomes argument and environment vectors, built
 * from the environment this process was given, without its own changes. A Child is spawned with
 * its output on a pipe, then read, killed and waited for; its pid turns to -1 once reaped.
 * Captured runs add an error pipe, a process group and an exit watch. launch_detached instead
 * forks twice and keeps no handle, learning only whether the program started.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os_failure.h"

extern char** environ;

namespace bq::platform {
namespace {

// The "=" right after the name keeps longer names from matching: "PATH" matches "PATH=/bin" but
// not "PATHEXT=x", whose fifth character is "E".
bool names_variable(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=';
}

// Guards own_values(), which holds each variable this process set for itself with the value it had
// before, or no value when it was unset.
std::mutex own_lock;
std::vector<std::pair<std::string, std::optional<std::string>>>& own_values() {
  static std::vector<std::pair<std::string, std::optional<std::string>>> values;
  return values;
}

// Entries that the run removes or sets are left out first and the set ones appended last, so a
// name in both lists ends up set and no inherited duplicate competes with the run's value.
std::vector<std::string> child_environment(const ProgramRun& run) {
  std::vector<std::string> out;
  for (const std::string& entry : inherited_environment()) {
    std::string_view text = entry;
    bool dropped = std::any_of(run.remove_environment.begin(), run.remove_environment.end(),
                               [&](const std::string& name) { return names_variable(text, name); }) ||
                   std::any_of(run.set_environment.begin(), run.set_environment.end(),
                               [&](const auto& pair) { return names_variable(text, pair.first); });
    if (!dropped) out.emplace_back(text);
  }
  for (const auto& [name, value] : run.set_environment) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged; the closing null is
// how exec finds the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// The argument and environment vectors of a run, with the texts they point into.
struct ExecVectors {
  std::vector<std::string> argument_texts;
  std::vector<std::string> environment_texts;
  std::vector<char*> arguments;
  std::vector<char*> environment;

  explicit ExecVectors(const ProgramRun& run) : environment_texts(child_environment(run)) {
    argument_texts.push_back(run.program);
    argument_texts.insert(argument_texts.end(), run.arguments.begin(), run.arguments.end());
    // Taken only once the texts are complete: a growing vector would move its strings and leave
    // these pointers dangling.
    arguments = pointers(argument_texts);
    environment = pointers(environment_texts);
  }
  // A copy would have texts of its own but pointers into the texts of the first.
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;
};

// Spawns the run with `actions` and `attributes` and destroys both; `search`
// looks a program without "/" up on PATH.
Sys<pid_t> spawn(const ProgramRun& run, posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes,
                 bool search) {
  ExecVectors vectors(run);
  pid_t pid = -1;
  auto start = search ? ::posix_spawnp : ::posix_spawn;
  int error =
      start(&pid, run.program.c_str(), &actions, &attributes, vectors.arguments.data(), vectors.environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number and need not set errno, so last_failure would not do
  // here.
  if (error != 0) return failure(error);
  return pid;
}

// The system takes C strings, which end at the first NUL, so a text holding one would arrive cut
// short.
bool holds_nul(const ProgramRun& run) {
  auto nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  return nul(run.program) || nul(run.folder) || std::any_of(run.arguments.begin(), run.arguments.end(), nul);
}

// Signals back to their defaults and nothing blocked, whatever this process set.
void reset_signals(posix_spawnattr_t& attributes, short flags) {
  // Exec resets caught signals but leaves ignored ones ignored, so these two are reset by name.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // This call replaces earlier flags, so extra ones such as POSIX_SPAWN_SETPGROUP have to come in
  // through the parameter.
  posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | flags));
}

// The pipe's size raised towards 1 MiB (as far as the system allows); answers the size it has.
std::size_t widen_pipe(int fd) {
  constexpr int wanted = 1 << 20;
  if (::fcntl(fd, F_SETPIPE_SZ, wanted) < 0) {
    // Unprivileged processes are held to /proc/sys/fs/pipe-max-size.
    (void)::fcntl(fd, F_SETPIPE_SZ, 256 * 1024);
  }
  // The requests may fail or be rounded up, so the size is asked for, not assumed; 65536 stands in
  // when even that fails.
  int size = ::fcntl(fd, F_GETPIPE_SZ);
  return size > 0 ? static_cast<std::size_t>(size) : 65536;
}

void ignore_signal(int) {}

}  // namespace

void set_own_environment(const std::string& name, const std::string& value) {
  std::lock_guard lock(own_lock);
  auto& values = own_values();
  bool known = std::any_of(values.begin(), values.end(), [&](const auto& entry) { return entry.first == name; });
  // Only the first change of a name records what was there: set from "a" to "b" and then to "c",
  // it still has "a" stored.
  if (!known) {
    const char* given = std::getenv(name.c_str());
    values.emplace_back(name, given ? std::optional<std::string>(given) : std::nullopt);
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::pair<std::string, std::optional<std::string>>> own_environment() {
  std::lock_guard lock(own_lock);
  return own_values();
}

// Undoes this process's own changes: entries named in own_environment() are skipped, then put back
// with the value they had. One that was unset before stays out.
std::vector<std::string> inherited_environment() {
  auto own = own_environment();
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    if (std::none_of(own.begin(), own.end(), [&](const auto& pair) { return names_variable(text, pair.first); })) {
      out.emplace_back(text);
    }
  }
  for (const auto& [name, given] : own) {
    if (given) out.push_back(name + "=" + *given);
  }
  return out;
}

void reserve_descriptor_slots(int slots) {
  struct rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
  // Slots count from 0 and must lie below the soft limit: 1024 slots under a limit of 4096 give
  // 1023, under a limit of 256 they give 255.
  const auto highest = static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(slots), limit.rlim_cur) - 1);
  const int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (base < 0) return;
  // A descriptor at the highest slot makes the kernel grow the table once;
  // it never shrinks again.
  const int high = ::fcntl(base, F_DUPFD_CLOEXEC, highest);
  if (high >= 0) ::close(high);
  ::close(base);
}

// Blocks from 256 KiB up get mappings of their own, which go back to the system when freed;
// setting the threshold also stops glibc from adjusting it. The heap grows with 1 MiB to spare, so
// it needs to grow less often.
void set_allocator_policy() {
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  ::mallopt(M_TOP_PAD, 1024 * 1024);
}

void keep_write_signals_from_ending_process() {
  // A handler that does nothing, not SIG_IGN: an ignored signal stays ignored
  // across exec in every program started from here, while a caught one is
  // reset to its default there, whoever starts it (GIO, WebKit, our spawns).
  struct sigaction action{};
  // With a handler in place, a write to a closed pipe fails with EPIPE and one past the file size
  // limit with EFBIG, for the caller to handle.
  action.sa_handler = ignore_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &action, nullptr);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

// Looks the program up on PATH and gives it /dev/null for input and errors. The output pipe stays
// blocking, so it is read with read_output.
Sys<Child> Child::start(const ProgramRun& run) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return last_failure();
  File read_end(pipe_ends[0]);
  File write_end(pipe_ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // dup2 makes descriptor 1 without close-on-exec, so the program keeps it while the pipe's own
  // descriptors close at its exec.
  posix_spawn_file_actions_adddup2(&actions, write_end.fd(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!run.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  reset_signals(attributes, 0);

  auto pid = spawn(run, actions, attributes, true);
  if (!pid) return std::unexpected(pid.error());
  // While this process held a write end, reading the output would never reach its end.
  write_end.close();
  return Child(*pid, std::move(read_end));
}

// Unlike start, this takes the program without a PATH search, gives errors a pipe of their own and
// makes both read ends non-blocking, for read_waiting and wait_for_activity.
Sys<Child> Child::start_captured(const ProgramRun& run) {
  if (holds_nul(run)) return failure(EINVAL);
  int output_ends[2];
  if (::pipe2(output_ends, O_CLOEXEC) != 0) return last_failure();
  File output_read(output_ends[0]);
  File output_write(output_ends[1]);
  int error_ends[2];
  if (::pipe2(error_ends, O_CLOEXEC) != 0) return last_failure();
  File errors_read(error_ends[0]);
  File errors_write(error_ends[1]);
  std::size_t output_capacity = widen_pipe(output_read.fd());
  std::size_t errors_capacity = widen_pipe(errors_read.fd());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output_write.fd(), 1);
  posix_spawn_file_actions_adddup2(&actions, errors_write.fd(), 2);
  if (!run.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // 0 makes the child the leader of a new group whose number is its pid, which is what kill_group
  // passes to killpg.
  posix_spawnattr_setpgroup(&attributes, 0);
  reset_signals(attributes, POSIX_SPAWN_SETPGROUP);

  auto spawned = spawn(run, actions, attributes, false);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = *spawned;
  output_write.close();
  errors_write.close();
  (void)::fcntl(output_read.fd(), F_SETFL, O_NONBLOCK);
  (void)::fcntl(errors_read.fd(), F_SETFL, O_NONBLOCK);

  Child child(pid, std::move(output_read));
  child.errors_ = std::move(errors_read);
  child.group_ = true;
  child.output_capacity_ = output_capacity;
  child.errors_capacity_ = errors_capacity;
  // This descriptor becomes readable when the child ends. Where the call fails, exit_watch_ stays
  // closed and wait_for_activity ends on the streams or its limit alone.
  int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (watch >= 0) child.exit_watch_ = File(watch);
  return child;
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_),
      output_(std::move(other.output_)),
      errors_(std::move(other.errors_)),
      exit_watch_(std::move(other.exit_watch_)),
      group_(other.group_),
      output_capacity_(other.output_capacity_),
      errors_capacity_(other.errors_capacity_) {
  // Otherwise the destructor of the moved-from object would kill and reap the child.
  other.pid_ = -1;
}

Child::~Child() {
  if (pid_ > 0) {
    // The group goes first, while the unreaped child still keeps its pid from being reused. kill()
    // then covers a child that has left the group, and wait() leaves no zombie.
    if (group_) kill_group();
    kill();
    (void)wait();
  }
}

// A count tells of bytes read, 0 of the end of the stream, and an empty optional that nothing is
// there yet.
Sys<std::optional<std::size_t>> Child::read_waiting(Stream stream, std::span<unsigned char> buffer) {
  const File& file = stream == Stream::Output ? output_ : errors_;
  for (;;) {
    ssize_t n = ::read(file.fd(), buffer.data(), buffer.size());
    if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::size_t>();
    if (errno != EINTR) return last_failure();
  }
}

std::size_t Child::pipe_capacity(Stream stream) const {
  return stream == Stream::Output ? output_capacity_ : errors_capacity_;
}

// Returns when a watched stream has data or has ended, when the child has ended or when `limit` is
// over, without telling which. A stream read to its end should no longer be watched, since its
// hang-up would end each wait at once.
void Child::wait_for_activity(std::chrono::milliseconds limit, bool watch_output, bool watch_errors) {
  pollfd watched[3];
  nfds_t count = 0;
  if (watch_output && output_.is_open()) watched[count++] = {output_.fd(), POLLIN, 0};
  if (watch_errors && errors_.is_open()) watched[count++] = {errors_.fd(), POLLIN, 0};
  if (exit_watch_.is_open()) watched[count++] = {exit_watch_.fd(), POLLIN, 0};
  // An interrupted wait simply ends the round early.
  (void)::poll(watched, count, static_cast<int>(limit.count()));
}

// WNOWAIT leaves the child unreaped, so its pid stays taken, kill_group still works, and wait()
// must still follow.
Sys<std::optional<ExitStatus>> Child::exit_status() {
  if (pid_ <= 0) return failure(ECHILD);
  for (;;) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      // With WNOHANG the call also succeeds for a child still running; only the zero pid tells.
      if (info.si_pid == 0) return std::optional<ExitStatus>();
      // si_status is the exit code here and the signal number in the case below.
      if (info.si_code == CLD_EXITED) return std::optional<ExitStatus>(ExitStatus{true, info.si_status});
      return std::optional<ExitStatus>(ExitStatus{false, info.si_status});
    }
    if (errno != EINTR) return last_failure();
  }
}

// Has to come before wait(), which sets pid_ to -1 and so turns this into a call without effect.
void Child::kill_group() {
  if (pid_ > 0 && group_) ::killpg(pid_, SIGKILL);
}

Sys<std::size_t> Child::read_output(std::span<unsigned char> buffer) { return read_some(output_, buffer); }

void Child::close_output() { output_.close(); }

void Child::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// Blocks until the child ends and reaps it; a second call fails with ECHILD.
Sys<ExitStatus> Child::wait() {
  if (pid_ <= 0) return failure(ECHILD);
  int status = 0;
  for (;;) {
    pid_t got = ::waitpid(pid_, &status, 0);
    if (got == pid_) break;
    if (got < 0 && errno == EINTR) continue;
    return last_failure();
  }
  // The system may now give the number to another process, so later kills and the destructor must
  // not use it.
  pid_ = -1;
  exit_watch_.close();
  // A captured run's streams stay readable for what is still waiting in them.
  if (!group_) output_.close();
  if (WIFEXITED(status)) return ExitStatus{true, WEXITSTATUS(status)};
  return ExitStatus{false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// access goes by the real user and group, and a folder that may be searched passes too.
bool may_execute(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The shell's convention: exit code 3 stays 3, and an end by signal 9 gives 137.
int exit_code_of(const ExitStatus& status) { return status.exited ? status.code : 128 + status.code; }

Sys<std::string> working_folder() {
  std::vector<char> buffer(PATH_MAX + 1);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return last_failure();
    // With a PATH_MAX of 4096 the sizes tried are 4097, 8194 and so on.
    buffer.resize(buffer.size() * 2);
  }
}

// Answers once the program has started or failed to, not when it ends. A failure of the second
// fork, the redirections, the folder change or the exec arrives as an error number.
Sys<void> launch_detached(const ProgramRun& run) {
  if (holds_nul(run)) return failure(EINVAL);
  // Everything the two forks need is made before them: after fork only
  // async-signal-safe calls are made.
  ExecVectors vectors(run);
  char** argv = vectors.arguments.data();
  char** envp = vectors.environment.data();
  const char* folder = run.folder.empty() ? nullptr : run.folder.c_str();

  // The program's start failure comes back through this pipe; its end closes
  // on a successful exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return last_failure();
  File report_read(report[0]);
  File report_write(report[1]);

  pid_t middle = ::fork();
  if (middle < 0) return last_failure();
  if (middle == 0) {
    // The middle child: a new session, then the program, then it ends at once
    // so the program is adopted by the system and never stays a zombie of ours.
    ::setsid();
    // The program does not lead the new session, so opening a terminal does not make it the
    // program's controlling one.
    pid_t program = ::fork();
    if (program < 0) {
      int failure = errno;
      (void)!::write(report[1], &failure, sizeof failure);
      ::_exit(1);
    }
    if (program == 0) {
      // The signal mask and ignored signals survive exec, so both are undone here.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // The call fails for SIGKILL and SIGSTOP, which are at their defaults anyway.
      for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
      int null_in = ::open("/dev/null", O_RDONLY);
      int null_out = ::open("/dev/null", O_WRONLY);
      int failure = 0;
      if (null_in < 0 || null_out < 0) failure = errno;
      if (failure == 0 && (::dup2(null_in, 0) < 0 || ::dup2(null_out, 1) < 0 || ::dup2(null_out, 2) < 0)) {
        failure = errno;
      }
      // Comes before execve, so a program given by a relative path is looked for from this folder.
      if (failure == 0 && folder != nullptr && ::chdir(folder) != 0) failure = errno;
      if (failure == 0) {
        ::execve(argv[0], argv, envp);
        // execve returns only when it failed.
        failure = errno;
      }
      (void)!::write(report[1], &failure, sizeof failure);
      ::_exit(127);
    }
    ::_exit(0);
  }
  // With this end open, the read below would never see the pipe end after a successful exec.
  report_write.close();
  int status = 0;
  // Reaps the middle child, which ends right after its fork; the program itself is not waited for.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int failure = 0;
  std::size_t got = 0;
  auto* into = reinterpret_cast<unsigned char*>(&failure);
  // A successful exec closes the pipe unwritten, so the first read gives 0 and `got` stays 0. A
  // failed start delivers a whole int, put together here should it come in pieces.
  while (got < sizeof failure) {
    ssize_t n = ::read(report_read.fd(), into + got, sizeof failure - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  // The local int hides the function failure(), so the error is built by hand.
  if (got == sizeof failure && failure != 0) return std::unexpected(SystemError(failure));
  return {};
}

}  // namespace bq::platform
