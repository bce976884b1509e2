// callbookd: the resident callbook service. Loads the licence data (the
// archives as published, directories of them, or plain EN.dat files) and
// answers the editor's callbook calls on the multiplex socket of its
// identifier until SIGINT or SIGTERM; SIGHUP reads the files again.
#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "callbook/callbook_answer.h"
#include "callbook/licence_loader.h"
#include "callbook/live_callbook.h"
#include "callbook/service_id.h"
#include "common/callbook_protocol.h"
#include "platform/dos_error.h"
#include "platform/multiplex.h"
#include "platform/multiplex_service.h"
#include "platform/service_notify.h"

#ifndef CALLBOOKD_VERSION
#define CALLBOOKD_VERSION "0"
#endif

namespace {

const char kUsageLine[] = "usage: callbookd [--id N] FILE|DIRECTORY...\n";

const char kHelp[] =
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
    "  --id N      the multiplex identifier to answer on: 1 to 255, or hexadecimal\n"
    "              as 0x63 or 63h. Default: read from SAMAPI as the editor reads it\n"
    "              (99h when SAMAPI is unset or holds no number from 1 to 255).\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "The socket is $XDG_RUNTIME_DIR/int2f/XX.sock (or /tmp/int2f-UID/XX.sock when\n"
    "XDG_RUNTIME_DIR is unset), XX being the identifier in hexadecimal.\n";

// A wrong command line: the reason, the usage line, status 2.
int usageError(const std::string& why) {
  std::fprintf(stderr, "callbookd: %s\n%sTry 'callbookd --help' for more.\n", why.c_str(),
               kUsageLine);
  return 2;
}

std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

void logLine(const std::string& line) {
  std::fprintf(stderr, "callbookd: %s\n", line.c_str());
  std::fflush(stderr);
}

// Loads the files of the command line (directories looked into anew each
// time) and says what was loaded.
wp::LiveCallbook::Loaded loadFiles(const std::vector<std::string>& arguments, unsigned threads,
                                   const std::atomic<bool>& stop) {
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
  char tail[160];
  std::snprintf(tail, sizeof tail, " (%llu licences left out as not active) in %.2f s",
                static_cast<unsigned long long>(report.notActive), seconds);
  loaded.description =
      std::to_string(loaded.table.size()) + " call signs answered from " + list + tail;
  return loaded;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::uint8_t> id;
  static const option kOptions[] = {
      {"id", required_argument, nullptr, 'i'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // the messages below say it, with the usage line
  for (;;) {
    const int c = getopt_long(argc, argv, ":h", kOptions, nullptr);
    if (c == -1) break;
    // The argument just read (getopt_long has moved past it).
    const std::string arg = argv[optind - 1];
    const bool isLong = arg.rfind("--", 0) == 0;
    const std::string name = isLong ? arg.substr(0, arg.find('=')) : std::string("-") + char(optopt);
    switch (c) {
      case 'h':
        std::fputs(kUsageLine, stdout);
        std::fputs(kHelp, stdout);
        return 0;
      case 'V':
        std::printf("callbookd %s\n", CALLBOOKD_VERSION);
        return 0;
      case 'i':
        id = wp::parseCallbookIdOption(optarg);
        if (!id)
          return usageError(std::string("bad identifier \"") + optarg +
                            "\": give 1 to 255, 0x01 to 0xFF or 01h to FFh");
        break;
      case ':':
        return usageError("option " + name + " needs a value");
      default:
        if (isLong && arg.find('=') != std::string::npos &&
            (name == "--help" || name == "--version"))
          return usageError("option " + name + " takes no value");
        return usageError("unknown option " + name);
    }
  }
  std::vector<std::string> files(argv + optind, argv + argc);
  if (files.empty()) return usageError("no callbook file given");
  if (!id) id = wp::callbookIdFromSamapi(environment("SAMAPI"));
  const std::string runtimeDir = environment("XDG_RUNTIME_DIR").value_or("");

  try {
    // The first load may use every processor; a reload leaves room for the
    // thread that goes on answering.
    wp::LiveCallbook callbook(
        [&files](const std::atomic<bool>& stop, bool reload) { return loadFiles(files, reload ? 2 : 0, stop); },
        [](const std::string& line) {
          logLine(line);
          wp::notifyReady(line);  // a reload has ended, either way
        });
    // The socket first, so that a taken identifier is reported before a long
    // load; calls that come in meanwhile wait in the queue.
    wp::MultiplexService service(
        runtimeDir, *id,
        [&callbook, sid = *id](wp::Registers& regs, std::string_view request, std::string& reply) {
          const std::shared_ptr<const wp::CallbookTable> table = callbook.current();
          wp::answerCallbookCall(*table, sid, regs, request, reply);
        });
    service.stopOnTerminationSignals();
    service.reloadOnHangUp([&callbook] {
      wp::notifyReloading("reloading the files");
      callbook.reload();
    });

    const std::string loaded = callbook.loadNow();
    const std::string startLine = loaded + "; identifier " + wp::multiplexIdText(*id) + " on " + service.socketPath();
    logLine(startLine);
    wp::notifyReady(startLine);
    service.serve();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "callbookd: %s\n", e.what());
  }
  return 1;
}
