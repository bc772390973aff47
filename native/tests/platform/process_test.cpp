// Programs this process starts: the environment it was given, and signals at
// their defaults whatever this process does with them.
#include "platform/process.h"
#include "platform/process_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace bq::platform {
namespace {

using testing::TempFolder;

// Runs `script` with /bin/sh as a captured run and answers its standard output.
std::string captured_output(const std::string& script) {
  auto child = Child::start_captured({"/bin/sh", {"-c", script}, "", {}, {}});
  EXPECT_TRUE(child);
  if (!child) return {};
  auto status = child->wait();
  EXPECT_TRUE(status && status->exited && status->code == 0);
  std::string out;
  std::array<unsigned char, 4096> buffer{};
  for (;;) {
    auto got = child->read_waiting(Stream::Output, buffer);
    if (!got || !*got || **got == 0) break;
    out.append(reinterpret_cast<const char*>(buffer.data()), **got);
  }
  return out;
}

std::string read_when_written(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// The editor sets GDK_BACKEND for itself; the tools, handlers and restarts it
// starts got that value too.
TEST(ProgramEnvironment, StartedProgramsGetTheEnvironmentThisProcessWasGiven) {
  TempFolder dir;
  ::unsetenv("BQ_OWN_UNSET");
  ::setenv("BQ_OWN_GIVEN", "given", 1);
  set_own_environment("BQ_OWN_UNSET", "x11");
  set_own_environment("BQ_OWN_GIVEN", "changed");
  set_own_environment("BQ_OWN_GIVEN", "changed again");
  EXPECT_STREQ(std::getenv("BQ_OWN_UNSET"), "x11");
  EXPECT_STREQ(std::getenv("BQ_OWN_GIVEN"), "changed again");
  const std::string script = R"(printf '%s|%s\n' "${BQ_OWN_UNSET-unset}" "${BQ_OWN_GIVEN-unset}")";

  EXPECT_EQ(captured_output(script), "unset|given\n");

  const std::string detached = dir / "detached.txt";
  ASSERT_TRUE(launch_detached({"/bin/sh", {"-c", script + " > " + detached}, "", {}, {}}));
  EXPECT_EQ(read_when_written(detached), "unset|given\n");

  const std::string restarted = dir / "restarted.txt";
  ASSERT_TRUE(spawn_detached("/bin/sh", {"-c", script + " > " + restarted}));
  EXPECT_EQ(read_when_written(restarted), "unset|given\n");
}

// A file-size limit or a closed pipe used to end the whole editor.
TEST(WriteSignals, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
  TempFolder dir;
  const std::string path = dir / "big.bin";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    keep_write_signals_from_ending_process();
    rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string bytes(8192, 'x');
    ssize_t first = ::write(fd, bytes.data(), bytes.size());
    ssize_t second = ::write(fd, bytes.data(), bytes.size());
    if (first != 4096 || second != -1 || errno != EFBIG) ::_exit(11);
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(12);
    ::close(ends[0]);
    if (::write(ends[1], "x", 1) != -1 || errno != EPIPE) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whether a /proc/self/status mask line ("SigIgn:\t...") has `signal_number`.
bool mask_has(const std::string& status, const std::string& name, int signal_number) {
  auto at = status.find(name + ":\t");
  if (at == std::string::npos) return true;
  unsigned long long mask = std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
  return (mask >> (signal_number - 1)) & 1;
}

TEST(WriteSignals, StartedProgramsBeginWithTheSignalsAtTheirDefaults) {
  TempFolder dir;
  struct sigaction ignored{};
  ignored.sa_handler = SIG_IGN;
  struct sigaction pipe_before{}, size_before{};
  ::sigaction(SIGPIPE, &ignored, &pipe_before);
  ::sigaction(SIGXFSZ, &ignored, &size_before);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGPIPE);
  sigaddset(&blocked, SIGXFSZ);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);

  const std::string script = "grep -E '^Sig(Blk|Ign)' /proc/self/status";
  std::string captured = captured_output(script);
  const std::string detached_file = dir / "detached.txt";
  ASSERT_TRUE(
      launch_detached({"/bin/sh", {"-c", script + " > " + detached_file + "; echo >> " + detached_file}, "", {}, {}}));
  const std::string restarted_file = dir / "restarted.txt";
  ASSERT_TRUE(spawn_detached("/bin/sh", {"-c", script + " > " + restarted_file + "; echo >> " + restarted_file}));
  std::string detached = read_when_written(detached_file);
  std::string restarted = read_when_written(restarted_file);

  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(SIGPIPE, &pipe_before, nullptr);
  ::sigaction(SIGXFSZ, &size_before, nullptr);

  for (const auto& [how, status] :
       {std::pair{"captured", captured}, {"detached", detached}, {"restarted", restarted}}) {
    ASSERT_NE(status.find("SigIgn:"), std::string::npos) << how << ": " << status;
    for (const char* mask : {"SigBlk", "SigIgn"}) {
      EXPECT_FALSE(mask_has(status, mask, SIGPIPE)) << how << " " << mask << " SIGPIPE";
      EXPECT_FALSE(mask_has(status, mask, SIGXFSZ)) << how << " " << mask << " SIGXFSZ";
    }
  }
}

}  // namespace
}  // namespace bq::platform

namespace bq::platform {
namespace {

// The size of this process's descriptor table, as the kernel reports it.
long descriptor_table_size() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("FDSize:")) return std::stol(line.substr(7));
  }
  return -1;
}

TEST(DescriptorSlots, TheTableGrowsOnceWithinTheLimitAndNoDescriptorStaysOpen) {
  // In a child of its own: the table of this test process never shrinks.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit limit{700, 700};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
    const int probe = ::open("/dev/null", O_RDONLY);
    ::close(probe);
    reserve_descriptor_slots(4096);
    // Held at the limit: room for 700 descriptors, rounded up to the table's steps.
    if (descriptor_table_size() < 700) ::_exit(11);
    // Nothing was left open: the next descriptor is the one the probe had.
    const int next = ::open("/dev/null", O_RDONLY);
    if (next != probe) ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace bq::platform
