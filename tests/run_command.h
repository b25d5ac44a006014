#pragma once
// Other programs, run from tests: a command (no shell) with this process's
// environment, some variables replaced or removed, its output collected.

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace klv::test {

struct CommandResult {
  int status = -1;  // the exit code; -1 when it did not start or ended by a signal
  std::string out;
  std::string err;
};

// Single quotes for the shell.
inline std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// This process's environment with some NAME=value assignments put in and
// some variables removed.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& assignments,
                                                const std::vector<std::string>& removed = {}) {
  auto nameOf = [](std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); };
  std::vector<std::string> dropped = removed;
  for (const std::string& a : assignments) dropped.push_back(nameOf(a));
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::find(dropped.begin(), dropped.end(), nameOf(*e)) == dropped.end()) env.emplace_back(*e);
  }
  env.insert(env.end(), assignments.begin(), assignments.end());
  return env;
}

namespace command_detail {

inline std::string ReadWhole(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace command_detail

// Runs args[0] (looked up in PATH) with standard input from /dev/null and
// waits for it. The output goes to anonymous files, not pipes: a server the
// command starts (tmux, cupsd) keeps its inherited descriptors open for good.
inline CommandResult RunCommand(const std::vector<std::string>& args,
                                const std::vector<std::string>& assignments = {},
                                const std::vector<std::string>& removed = {}) {
  CommandResult result;
  if (args.empty()) return result;
  const int out = memfd_create("klv-command-out", MFD_CLOEXEC);
  const int err = memfd_create("klv-command-err", MFD_CLOEXEC);
  if (out >= 0 && err >= 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    const std::vector<std::string> env = EnvironmentWith(assignments, removed);
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result.out = command_detail::ReadWhole(out);
      result.err = command_detail::ReadWhole(err);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  return result;
}

// A shell command line, its standard error mixed into out as a terminal
// would show the two.
inline CommandResult RunShell(const std::string& commandLine, const std::vector<std::string>& assignments = {}) {
  return RunCommand({"sh", "-c", "exec 2>&1\n" + commandLine}, assignments);
}

}  // namespace klv::test
