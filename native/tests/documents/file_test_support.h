// Helpers for the tests of stamps, safe writes, backups, checksums and git:
// a fresh folder per test (support/temp_folder.h), file contents, shell
// commands, and running a test body again in a child process (as an
// unprivileged user, or to be killed).
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/application.h"
#include "bridge/dispatcher.h"
#include "bridge/json.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace bq::testing {

inline std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

struct ShellResult {
  int status = -1;
  std::string output;
};

// Runs a shell command line (test set-up only) and captures its standard output.
inline ShellResult shell(const std::string& command) {
  ShellResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// The names in `folder` that begin with ".tmp".
inline std::vector<std::string> temporary_files(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".tmp")) out.push_back(name);
  }
  return out;
}

// The role this process plays: empty in the test run itself, else the value a
// parent gave in BQ_TEST_SUBJECT when it started this test again as a child.
inline std::string subject_role() {
  const char* role = std::getenv("BQ_TEST_SUBJECT");
  return role == nullptr ? std::string() : std::string(role);
}

inline std::string current_test_filter() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// Runs the current test again in a child process as user and group 65534,
// with BQ_TEST_SUBJECT=role; answers the child's exit status (0: it passed).
inline int run_current_test_as_nobody(const std::string& role) {
  std::string command = "BQ_TEST_SUBJECT=" + shell_quoted(role) +
                        " setpriv --reuid=65534 --regid=65534 --clear-groups " +
                        shell_quoted(std::filesystem::read_symlink("/proc/self/exe").string()) +
                        " --gtest_filter=" + shell_quoted(current_test_filter()) + " >/dev/null 2>&1";
  return shell(command).status;
}

// Calls a command through the dispatcher and waits for its answer. Each call
// has its own application, so its threads have ended when this returns.
inline bridge::Reply call_command(std::string_view message) {
  app::Application app;
  auto call = bridge::parse_call(message);
  if (!call) return std::unexpected("parse: " + call.error());
  std::promise<bridge::Reply> answered;
  auto future = answered.get_future();
  bool found = bridge::dispatch(app, "main", std::move(*call),
                                [&](bridge::Reply reply) { answered.set_value(std::move(reply)); });
  if (!found) return std::unexpected(std::string("command not found"));
  return future.get();
}

}  // namespace bq::testing
