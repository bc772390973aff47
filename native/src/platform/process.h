// Child processes started from an argument vector (never through a shell),
// with standard input and error on the null device and standard output piped.
#pragma once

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

class Child {
 public:
  // Fails with errno when the program cannot be started (ENOENT when missing).
  static Sys<Child> start(const ProgramRun& run);

  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();  // kills and reaps a child that was not waited for

  // Reads standard output; 0 at its end.
  Sys<std::size_t> read_output(std::span<unsigned char> buffer);
  void close_output();
  void kill();
  Sys<ExitStatus> wait();

 private:
  Child(int pid, File output) : pid_(pid), output_(std::move(output)) {}
  int pid_ = -1;
  File output_;
};

}  // namespace bq::platform
