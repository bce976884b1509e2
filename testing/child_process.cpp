/*
 * Starts a program with posix_spawn, giving it a merged environment and redirected streams, then
 * follows it by pid until it is reaped. wait() is where the exit status gets stored; the signal
 * methods and the destructor act only while none is stored, because the system may give a reaped
 * pid to another process. Memory figures come from the Linux /proc files.
 */
#include "testing/child_process.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wp {

namespace {

std::uint64_t statusField(int pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::size_t n = std::strlen(name);
  // The colon must follow the name directly, so a longer field name with the same start does not
  // match. stoull skips the blanks and stops at the unit: 1234 kB gives 1263616.
  while (std::getline(in, line))
    if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':')
      return std::stoull(line.substr(n + 1)) * 1024;  // "VmRSS:   1234 kB"
  // Also the result for a child that has ended but is not reaped yet: its status file has no Vm
  // lines.
  return 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& stderrPath,
                           const std::string& stdoutPath, const std::string& stdinPath) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const std::string& o : env) overridden |= o.substr(0, o.find('=')) == name;
    if (!overridden) envStrings.push_back(entry);
  }
  // An entry with an empty value is left out here, after its name has already kept the inherited
  // one out above; that is how NAME= unsets.
  for (const std::string& o : env)
    if (o.find('=') != std::string::npos && o.find('=') + 1 < o.size()) envStrings.push_back(o);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers lead into envStrings, which must stay unchanged until the spawn is done.
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
  if (stdoutPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Without a path, descriptor 2 gets no action and the child keeps the parent's standard error.
  if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (r != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(r));
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::terminate() {
  if (!status_) ::kill(pid_, SIGTERM);
}

void ChildProcess::interrupt() {
  if (!status_) ::kill(pid_, SIGINT);
}

void ChildProcess::hangUp() {
  if (!status_) ::kill(pid_, SIGHUP);
}

std::optional<int> ChildProcess::wait(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!status_) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A child ended by SIGTERM (15) gives 143.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}

// wait(0) still polls once before it looks at the deadline, so this call also reaps a child that
// has ended.
bool ChildProcess::running() { return !wait(0).has_value(); }

std::uint64_t ChildProcess::residentBytes() const { return statusField(pid_, "VmRSS"); }
std::uint64_t ChildProcess::peakResidentBytes() const { return statusField(pid_, "VmHWM"); }

}  // namespace wp
