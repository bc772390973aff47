#include "platform/process_control.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bq::platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

void wait_for_process_exit(std::uint32_t pid, std::chrono::milliseconds limit) {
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
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // Double fork through posix_spawn of ourselves is not needed: the child is
  // reaped by a waiting thread so it never lingers as a zombie.
  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  std::vector<std::string> copies = arguments;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  int result = posix_spawn(&child, program_text.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) return false;
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return true;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

std::string current_folder() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

}  // namespace bq::platform
