#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace bq::platform {
namespace {

bool names_variable(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=';
}

std::vector<std::string> child_environment(const ProgramRun& run) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    bool dropped = std::any_of(run.remove_environment.begin(), run.remove_environment.end(),
                               [&](const std::string& name) { return names_variable(text, name); }) ||
                   std::any_of(run.set_environment.begin(), run.set_environment.end(),
                               [&](const auto& pair) { return names_variable(text, pair.first); });
    if (!dropped) out.emplace_back(text);
  }
  for (const auto& [name, value] : run.set_environment) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Sys<Child> Child::start(const ProgramRun& run) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  File read_end(pipe_ends[0]);
  File write_end(pipe_ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!run.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv_texts;
  argv_texts.push_back(run.program);
  argv_texts.insert(argv_texts.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<std::string> env_texts = child_environment(run);
  std::vector<char*> envp = pointers(env_texts);

  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, run.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return std::unexpected(error);
  write_end.close();
  return Child(pid, std::move(read_end));
}

Child::Child(Child&& other) noexcept : pid_(other.pid_), output_(std::move(other.output_)) { other.pid_ = -1; }

Child::~Child() {
  if (pid_ > 0) {
    kill();
    (void)wait();
  }
}

Sys<std::size_t> Child::read_output(std::span<unsigned char> buffer) { return read_some(output_, buffer); }

void Child::close_output() { output_.close(); }

void Child::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

Sys<ExitStatus> Child::wait() {
  if (pid_ <= 0) return std::unexpected(ECHILD);
  int status = 0;
  for (;;) {
    pid_t got = ::waitpid(pid_, &status, 0);
    if (got == pid_) break;
    if (got < 0 && errno == EINTR) continue;
    return std::unexpected(errno);
  }
  pid_ = -1;
  output_.close();
  if (WIFEXITED(status)) return ExitStatus{true, WEXITSTATUS(status)};
  return ExitStatus{false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace bq::platform
