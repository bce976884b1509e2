// callbookd: the resident callbook service. Loads licence entity files
// (EN.dat layout) and answers the editor's callbook calls on the multiplex
// socket of its identifier until SIGINT or SIGTERM.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "callbook/callbook_answer.h"
#include "callbook/en_dat_loader.h"
#include "callbook/service_id.h"
#include "common/callbook_protocol.h"
#include "platform/dos_error.h"
#include "platform/multiplex.h"
#include "platform/multiplex_service.h"

#ifndef CALLBOOKD_VERSION
#define CALLBOOKD_VERSION "0"
#endif

namespace {

const char kUsage[] =
    "usage: callbookd [--id N] FILE...\n"
    "Loads the licence entity files FILE... (EN.dat layout; later files override\n"
    "earlier ones) and answers callbook lookups for the White Pages editor until\n"
    "interrupted (SIGINT or SIGTERM).\n"
    "\n"
    "  --id N      the multiplex identifier to answer on: 1 to 255, or hexadecimal\n"
    "              as 0x63 or 63h. Default: read from SAMAPI as the editor reads it\n"
    "              (99h when SAMAPI is unset or holds no number from 1 to 255).\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "The socket is $XDG_RUNTIME_DIR/int2f/XX.sock (or /tmp/int2f-UID/XX.sock when\n"
    "XDG_RUNTIME_DIR is unset), XX being the identifier in hexadecimal.\n";

std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::uint8_t> id;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("callbookd %s\n", CALLBOOKD_VERSION);
      return 0;
    } else if (arg == "--id" || arg.rfind("--id=", 0) == 0) {
      std::string value;
      if (arg == "--id") {
        if (i + 1 >= argc) {
          std::fputs("callbookd: --id needs a value\n", stderr);
          return 2;
        }
        value = argv[++i];
      } else {
        value = arg.substr(5);
      }
      id = wp::parseCallbookIdOption(value);
      if (!id) {
        std::fprintf(stderr, "callbookd: bad identifier \"%s\": give 1 to 255, 0x01 to 0xFF or 01h to FFh\n",
                     value.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "callbookd: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (files.empty()) {
    std::fputs("callbookd: no callbook file given\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!id) {
    const std::optional<std::string> samapi = environment("SAMAPI");
    id = wp::callbookIdFromSamapi(samapi ? std::optional<std::string_view>(*samapi) : std::nullopt);
  }
  const std::string runtimeDir = environment("XDG_RUNTIME_DIR").value_or("");

  try {
    // The socket first, so that a taken identifier is reported before a long
    // load; calls that come in meanwhile wait in the queue.
    wp::CallbookTable table;
    wp::MultiplexService service(
        runtimeDir, *id,
        [&table, sid = *id](wp::Registers& regs, std::string_view request, std::string& reply) {
          wp::answerCallbookCall(table, sid, regs, request, reply);
        });
    service.stopOnTerminationSignals();

    const auto start = std::chrono::steady_clock::now();
    wp::LoadReport report;
    table = wp::loadCallbook(files, &report);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string names;
    for (const std::string& f : files) names += (names.empty() ? "" : ", ") + f;
    std::fprintf(stderr, "callbookd: %zu callsigns loaded from %s in %.2f s; identifier %s on %s\n",
                 table.size(), names.c_str(), seconds, wp::multiplexIdText(*id).c_str(),
                 service.socketPath().c_str());
    service.serve();
    return 0;
  } catch (const wp::DosError& e) {
    std::fprintf(stderr, "callbookd: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "callbookd: %s\n", e.what());
  }
  return 1;
}
