#pragma once
// Test and benchmark support: a program run as a child process, so that a
// test can start a built daemon, signal it, wait for it and look at its
// memory. Not used by the programs themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wp {

class ChildProcess {
 public:
  // Starts `program` with `args` (argv[1]...). `env` entries NAME=VALUE are
  // set over the current environment (NAME= with nothing after it unsets
  // NAME). Standard input is /dev/null, or `stdinPath` when given (a FIFO
  // the test writes into: the program's stream); standard error goes to
  // `stderrPath` and standard output to `stdoutPath` when given (created or
  // truncated), otherwise to /dev/null. Throws std::runtime_error when the
  // program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, const std::string& stderrPath = {},
               const std::string& stdoutPath = {}, const std::string& stdinPath = {});
  // A child still running is killed (SIGKILL) and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  // Sends SIGTERM (terminate), SIGINT (interrupt) or SIGHUP (hangUp).
  void terminate();
  void interrupt();
  void hangUp();
  // Waits up to timeoutMs for the end: the exit status, or 128 + the signal
  // number for a child killed by a signal; nothing when it is still running.
  std::optional<int> wait(int timeoutMs);
  bool running();

  // Resident memory now and at its highest (bytes); 0 when unknown.
  std::uint64_t residentBytes() const;
  std::uint64_t peakResidentBytes() const;

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

}  // namespace wp
