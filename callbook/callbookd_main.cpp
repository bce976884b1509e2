// callbookd: the resident callbook service. Loads the licence data (the
// archives as published, directories of them, or plain EN.dat files) and
// answers the editor's callbook calls on the multiplex socket of its
// identifier until SIGINT or SIGTERM; SIGHUP reads the files again.
// `callbookd --check` loads the files the same way and tells what they hold.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "callbook/callbook_answer.h"
#include "callbook/licence_loader.h"
#include "callbook/live_callbook.h"
#include "callbook/service_id.h"
#include "callbook/service_note.h"
#include "common/callbook_protocol.h"
#include "platform/command_line.h"
#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "platform/multiplex/multiplex.h"
#include "platform/multiplex/multiplex_service.h"
#include "platform/process/freed_memory.h"
#include "platform/process/service_notify.h"
#include "platform/process/termination_flag.h"

#ifndef CALLBOOKD_VERSION
#define CALLBOOKD_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: callbookd [-C DIR] [--id N] FILE|DIRECTORY...\n"
    "       callbookd [-C DIR] --check FILE|DIRECTORY...\n"
    "Answers callbook lookups for the White Pages editor from the US amateur\n"
    "licence data until interrupted (SIGINT or SIGTERM); SIGHUP reads the files\n"
    "again while the old data goes on answering.\n"
    "\n"
    "  FILE        an archive as the licence database publishes it (l_amat.zip,\n"
    "              l_am_mon.zip, ...: its EN.dat and HD.dat are read), or a plain\n"
    "              entity file in the EN.dat layout\n"
    "  DIRECTORY   every archive (*.zip) in it, and its EN.dat with its HD.dat\n"
    "\n"
    "Only licences in force (status A in HD.dat) are answered; of several copies of\n"
    "a licence the one with the latest last action date counts, in whatever order\n"
    "the files are given. Plain EN.dat files without HD.dat are answered whole, a\n"
    "later file overriding an earlier one.\n"
    "\n"
    "  -C, --board DIR  change to DIR first (the files are then taken from there)\n"
    "      --id N       the multiplex identifier to answer on: 1 to 255, or\n"
    "                   hexadecimal as 0x63 or 63h. Default: read from SAMAPI as\n"
    "                   the editor reads it (99h when SAMAPI is unset or holds no\n"
    "                   number from 1 to 255).\n"
    "      --check      load the files as the service would, print what the\n"
    "                   start-up line would say on standard output, serve nothing;\n"
    "                   status 1 with the reason when a file cannot be read or\n"
    "                   holds no licence data\n"
    "      --help       this text\n"
    "      --version    the version\n"
    "\n"
    "The socket is $XDG_RUNTIME_DIR/int2f/XX.sock (or /tmp/int2f-UID/XX.sock when\n"
    "XDG_RUNTIME_DIR is unset), XX being the identifier in hexadecimal.\n"
    "Exit status: 0 stopped as asked, 1 an error was reported, 2 a usage error.\n";

const wp::ProgramInfo kProgram{"callbookd", CALLBOOKD_VERSION, kUsage, true};

std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

void logLine(const std::string& line) {
  std::fprintf(stderr, "callbookd: %s\n", line.c_str());
  std::fflush(stderr);
}

// What the command line asks for.
struct Request {
  std::optional<std::uint8_t> id;
  bool check = false;
  std::vector<std::string> files;
};

// Reads the command line; an exit status when the run ends here (help,
// version, a usage error).
std::optional<int> readRequest(int argc, char** argv, Request& out) {
  const wp::CommandLine line = wp::parseCommandLine(argc, argv, {{"id", 1}, {"check", 0}}, kProgram);
  if (line.exitStatus) return line.exitStatus;
  for (const wp::GivenOption& o : line.options) {
    if (o.name == "check") {
      out.check = true;
    } else {
      out.id = wp::parseCallbookIdOption(o.args[0]);
      if (!out.id)
        return wp::usageError(kProgram, "bad identifier \"" + o.args[0] +
                                            "\": give 1 to 255, 0x01 to 0xFF or 01h to FFh");
    }
  }
  out.files = line.operands;
  if (out.files.empty()) return wp::usageError(kProgram, "no callbook file given");
  return std::nullopt;
}

// Set by SIGINT and SIGTERM while the first load runs (it then gives up);
// static, since a signal handler holds it.
std::atomic<bool> gTerminated{false};

// Whether the table must hold a call sign for the load to count: a service
// that would answer nothing is an error at start and on a reload; a check
// only tells what the files hold.
enum class Answers { Required, MayBeNone };

// Loads the files of the command line (directories looked into anew each
// time) and says what was loaded: the start-up line's figures.
wp::LiveCallbook::Loaded loadFiles(const std::vector<std::string>& arguments, unsigned threads,
                                   const std::atomic<bool>& stop, Answers answers) {
  const auto start = std::chrono::steady_clock::now();
  wp::LoadOptions options;
  options.threads = threads;
  options.stop = &stop;
  wp::LoadReport report;
  std::vector<std::string> names;
  wp::LiveCallbook::Loaded loaded{wp::loadCallbook(arguments, &report, options, &names), ""};
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  if (answers == Answers::Required && loaded.table.size() == 0)
    throw std::runtime_error("no call sign to answer from " + list + " (" +
                             std::to_string(report.lines) + " entity lines read, " +
                             std::to_string(report.notActive) + " licences not in force)");
  char tail[160];
  std::snprintf(tail, sizeof tail, " (%llu licences left out as not active) in %.2f s",
                static_cast<unsigned long long>(report.notActive), seconds);
  loaded.description =
      std::to_string(loaded.table.size()) + " call signs answered from " + list + tail;
  return loaded;
}

// --check: loads as the service would, prints the start-up line's figures
// on standard output and serves nothing.
int checkFiles(const std::vector<std::string>& files) {
  wp::raiseFlagOnTerminationSignals(gTerminated);
  const wp::LiveCallbook::Loaded loaded = loadFiles(files, 0, gTerminated, Answers::MayBeNone);
  std::printf("%s\n", loaded.description.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The note beside the socket while the service answers, so that
// callbookd-update --reload finds it (service_note.h). A note that cannot
// be written costs only that: the service answers all the same.
class NoteBesideSocket {
 public:
  NoteBesideSocket(const std::string& socketPath, const std::vector<std::string>& arguments)
      : path_(wp::serviceNotePath(socketPath)) {
    wp::ServiceNote note{static_cast<int>(::getpid()), wp::managerUnit(), {}};
    std::error_code ignored;  // a path that cannot be made canonical is named as it is
    for (const std::string& a : arguments)
      note.paths.push_back(std::filesystem::weakly_canonical(std::filesystem::absolute(a), ignored).string());
    try {
      files_.replace(path_, wp::serviceNoteText(note));
    } catch (const wp::DosError& e) {
      logLine(std::string("no note beside the socket for callbookd-update --reload: ") + e.what());
    }
  }
  ~NoteBesideSocket() {
    try {
      if (files_.exists(path_)) files_.remove(path_);
    } catch (const wp::DosError&) {  // a stale note is passed over by its readers
    }
  }

 private:
  wp::Files files_{"/"};
  std::string path_;
};

// Loads, then answers on the socket of `id` until SIGINT or SIGTERM.
int serveFiles(const std::vector<std::string>& files, std::uint8_t id) {
  // Two heaps, large blocks straight from the system: what a reload frees
  // then goes back (freed_memory.h), and memory stays flat.
  wp::limitRetainedMemory();
  const std::string runtimeDir = environment("XDG_RUNTIME_DIR").value_or("");
  wp::raiseFlagOnTerminationSignals(gTerminated);
  // The first load may use every processor; a reload leaves room for the
  // thread that goes on answering.
  wp::LiveCallbook callbook(
      [&files](const std::atomic<bool>& stop, bool reload) {
        return loadFiles(files, reload ? 2 : 0, stop, Answers::Required);
      },
      [](const std::string& line) {
        logLine(line);
        wp::notifyReady(line);  // a reload has ended, either way
      });
  // The socket first, so that a taken identifier is reported before a long
  // load; calls that come in meanwhile wait in the queue.
  wp::MultiplexService service(
      runtimeDir, id,
      [&callbook, id](wp::Registers& regs, std::string_view request, std::string& reply) {
        const std::shared_ptr<const wp::CallbookTable> table = callbook.current();
        wp::answerCallbookCall(*table, id, regs, request, reply);
      });
  service.reloadOnHangUp([&callbook] {
    wp::notifyReloading("reloading the files");
    callbook.reload();
  });
  std::string loaded;
  try {
    loaded = callbook.loadNow(gTerminated);
  } catch (const wp::LoadStopped&) {
    wp::notifyStopping("stopped while loading");
    return 0;  // stopped as asked, before answering anything
  }
  service.stopOnTerminationSignals();
  if (gTerminated) return 0;  // a stop that came just before the service's own handlers
  const std::string startLine = loaded + "; identifier " + wp::multiplexIdText(id) + " on " + service.socketPath();
  const NoteBesideSocket note(service.socketPath(), files);
  logLine(startLine);
  wp::notifyReady(startLine);
  service.serve();
  const std::string stopLine = "stopped as asked";
  wp::notifyStopping(stopLine);
  logLine(stopLine);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Request command;
  if (const std::optional<int> status = readRequest(argc, argv, command)) return *status;
  try {
    if (command.check) return checkFiles(command.files);
    return serveFiles(command.files,
                      command.id.value_or(wp::callbookIdFromSamapi(environment("SAMAPI"))));
  } catch (const wp::LoadStopped&) {
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "callbookd: %s\n", e.what());
    wp::notifyStopping(e.what());
  }
  return 1;
}
