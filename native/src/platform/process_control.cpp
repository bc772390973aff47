/*
 * Finds this program's executable and folder, waits for another process to end, and starts
 * programs that outlive this one. The wait prefers a pidfd, which poll reports readable when the
 * process ends, and falls back to probing with kill. The detached start prepares its memory first,
 * then forks twice.
 */
#include "platform/process_control.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os_failure.h"
#include "platform/process.h"

namespace bq::platform {

Sys<std::string> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return failure(error.value());
  return path.string();
}

void wait_for_process_exit(std::uint32_t pid, std::chrono::milliseconds limit) {
  // kill takes 0 as the caller's own process group, and a number above INT32_MAX would turn
  // negative as a pid_t.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return;
  int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
    }
    close(fd);
    return;
  }
  if (errno == ESRCH) return;
  // No pidfd: poll for the process.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Signal 0 delivers nothing and only tests whether the process exists.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Sys<void> spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> texts;
  texts.push_back(program);
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = inherited_environment();
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Only calls that are safe after fork run in the children: the middle one
  // starts a session and the program, then ends, so nothing is left to reap.
  pid_t middle = fork();
  if (middle < 0) return last_failure();
  if (middle == 0) {
    // The second fork follows setsid, so the started program belongs to the new session without
    // leading it and cannot gain a controlling terminal by opening one.
    setsid();
    pid_t child = fork();
    if (child == 0) {
      syscall(SYS_close_range, 3U, ~0U, 0U);
      sigset_t none;
      sigemptyset(&none);
      // The signal mask survives execve, so signals blocked in the calling thread would stay
      // blocked in the program.
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGPIPE, SIG_DFL);
      signal(SIGXFSZ, SIG_DFL);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    _exit(child < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The middle child's code reports only the second fork. A failed execve ends the grandchild with
  // 127, which the caller never sees.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return failure(EAGAIN);
  return {};
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

std::string current_folder() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

}  // namespace bq::platform
