// callbookd-update DIR: brings a directory of US amateur licence archives up
// to date with what the licence database publishes (archive_update.h), then,
// with --reload, has the callbookd that reads it read it again
// (service_reload.h). See callbookd-update(8).
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "callbook/archive_update.h"
#include "callbook/service_reload.h"
#include "platform/command_line.h"
#include "platform/files/directory_lock.h"
#include "platform/files/files.h"
#include "platform/http/curl_http_client.h"
#include "platform/process/termination_flag.h"

#ifndef CALLBOOKD_VERSION
// Stands in only when the build defines no version, so kProgram below compiles either way.
#define CALLBOOKD_VERSION "0"
#endif

namespace {

// The defaults named here are text only: the values in force are those a fresh wp::UpdateSettings
// holds, and the accepted ranges are in takeOption, so a change to one needs the same change here.
constexpr const char* kUsage =
    "Usage: callbookd-update [--base URL] [--reload] [--timeout SECONDS] [--retries N] [OPTION]... DIR\n"
    "Brings DIR up to date with the US amateur licence archives as published: the\n"
    "newest complete archive (l_amat.zip) and the daily archives (l_am_sun.zip ...\n"
    "l_am_sat.zip) published after it. Every request is conditional, so a run with\n"
    "nothing new downloads nothing. Each download is checked as callbookd loads it\n"
    "before it replaces its old copy, one file at a time; daily files older than\n"
    "the complete archive are removed. A daily the site does not have is named and\n"
    "is no failure.\n"
    "  --base URL            where the archives are published: URL/complete/l_amat.zip\n"
    "                        and URL/daily/l_am_XXX.zip (https://; http:// only on a\n"
    "                        loopback address; default https://data.fcc.gov/download/pub/uls)\n"
    "  --reload              after a change, make the running callbookd that reads DIR\n"
    "                        read its files again\n"
    "  --timeout SECONDS     give up on a server that does not connect, or sends fewer\n"
    "                        than 1024 bytes a second, for this long (default 60)\n"
    "  --max-time SECONDS    give up on a file not done in this long (default 3600)\n"
    "  --max-size MIB        refuse a file larger than this (default 1024)\n"
    "  --retries N           tries more after a time-out or a busy server (default 2)\n"
    "  --retry-wait SECONDS  the wait before the first retry, doubled for each next\n"
    "                        (default 10)\n"
    "  -C, --board DIR       change to DIR first\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "Exit status: 0 DIR is up to date, 1 a file failed or another run is at work on\n"
    "DIR, 2 a usage error, 130 or 143 stopped by SIGINT or SIGTERM.\n";

const wp::ProgramInfo kProgram{"callbookd-update", CALLBOOKD_VERSION, kUsage, true};

// What the command line asks for. A setting no option touches keeps the default that
// wp::UpdateSettings gives it.
struct Request {
  wp::UpdateSettings settings;
  bool reload = false;
  std::string dir;
};

// A whole number from low to high, or nothing.
std::optional<long> numberIn(const std::string& text, long low, long high) {
  // Seven digits at most keep std::stol from overflowing even where long has 32 bits. A sign, a
  // blank or a decimal point is refused as a non-digit; leading zeros pass, so "0060" is 60.
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return {};
  const long n = std::stol(text);
  if (n < low || n > high) return {};
  return n;
}

// The base address: https, or http on a loopback address; no blank or
// control character; without the slashes at its end.
std::optional<std::string> baseAddress(std::string url) {
  const bool secure = url.rfind("https://", 0) == 0;
  if (!secure && !(url.rfind("http://", 0) == 0 && wp::isLoopbackUrl(url))) return {};
  // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
  // where char is signed. 0x7f is DEL.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return {};
  while (url.size() > 8 && url.back() == '/') url.pop_back();
  return url;
}

// Applies one parsed option to the request. Nothing returned means go on; a number is the exit
// status of a usage error already reported.
std::optional<int> takeOption(Request& r, const wp::GivenOption& o) {
  // Both arms of the choice yield a std::string by value, and binding it to the reference keeps
  // that temporary alive to the end of the function. An option without an argument, such as
  // --reload, gets an empty text.
  const std::string& v = o.args.empty() ? std::string() : o.args[0];
  const auto bad = [&](long low, long high) {
    return wp::usageError(kProgram, "bad value \"" + v + "\" for --" + o.name + ": give a number from " +
                                        std::to_string(low) + " to " + std::to_string(high));
  };
  wp::HttpLimits& limits = r.settings.limits;
  if (o.name == "reload") {
    r.reload = true;
  } else if (o.name == "base") {
    const std::optional<std::string> base = baseAddress(v);
    if (!base) return wp::usageError(kProgram, "bad base address \"" + v + "\": give an https:// address "
                                                   "(http:// only on a loopback address)");
    r.settings.base = *base;
  } else if (o.name == "timeout") {
    const auto n = numberIn(v, 1, 86400);
    if (!n) return bad(1, 86400);
    // One option sets two limits: the time to connect and the time a transfer may stay too slow.
    limits.connectSeconds = limits.lowSpeedSeconds = *n;
  } else if (o.name == "max-time") {
    const auto n = numberIn(v, 1, 86400);
    if (!n) return bad(1, 86400);
    limits.totalSeconds = *n;
  } else if (o.name == "max-size") {
    const auto n = numberIn(v, 1, 65536);
    if (!n) return bad(1, 65536);
    // MiB to bytes: 1 becomes 1048576 and the upper bound 65536 becomes 2^36, which is why the
    // value is widened to 64 bits before the shift.
    limits.maxBytes = static_cast<std::int64_t>(*n) << 20;
  } else if (o.name == "retries") {
    const auto n = numberIn(v, 0, 100);
    if (!n) return bad(0, 100);
    r.settings.retries = static_cast<int>(*n);
  } else if (o.name == "retry-wait") {
    const auto n = numberIn(v, 0, 3600);
    if (!n) return bad(0, 3600);
    r.settings.retryWaitSeconds = *n;
  }
  return std::nullopt;
}

// Fills the request, or returns the status to exit with before any directory or server is touched.
std::optional<int> readRequest(int argc, char** argv, Request& r) {
  const wp::CommandLine line = wp::parseCommandLine(
      argc, argv,
      {{"base", 1}, {"reload", 0}, {"timeout", 1}, {"max-time", 1}, {"max-size", 1}, {"retries", 1},
       {"retry-wait", 1}},
      kProgram);
  // The parser has settled the run by itself, so its status is passed on and the options are not
  // looked at.
  if (line.exitStatus) return line.exitStatus;
  // Options apply in turn, so a later --timeout overrides an earlier one, and the first bad value
  // ends the run.
  for (const wp::GivenOption& o : line.options)
    if (const std::optional<int> status = takeOption(r, o)) return status;
  if (line.operands.size() != 1 || line.operands[0].empty()) return wp::usageError(kProgram, "give one directory");
  r.dir = line.operands[0];
  return std::nullopt;
}

// One flag shared by the signal set-up in main, the HTTP client and updateArchives. It is atomic
// because a signal can arrive at any moment.
std::atomic<bool> gStop{false};  // static: the signal handler raises it

// Returns 0 or 1 as the exit status. A stop by signal leaves as wp::UpdateStopped, which main
// turns into its own status.
int update(const Request& r, wp::UpdateProgress& progress) {
  std::optional<wp::DirectoryLock> lock;
  try {
    // Taken before the first request, so an unusable or busy directory costs the server nothing.
    // The lock lives until the function returns and so covers the reload too.
    lock = wp::DirectoryLock::tryTake(wp::SystemCalls{}, r.dir, true);
  } catch (const wp::DosError& e) {
    // The system's reason is the last part of the error's text.
    const std::string text = e.what();
    // An error text ending in ": Not a directory" is cut to "Not a directory", after the last
    // colon and blank.
    progress.line(r.dir + ": cannot open the directory: " + text.substr(text.rfind(": ") + 2) + " (error " +
        std::to_string(e.number()) + ")");
    return 1;
  }
  // No lock without an exception means that another run holds it; this run gives up at once
  // instead of waiting.
  if (!lock) {
    progress.line(r.dir + ": another callbookd-update is at work on it");
    return 1;
  }
  wp::Files files(r.dir);
  // The first argument is true just when the base is plain http, which baseAddress accepts from
  // --base only for a loopback address.
  const std::unique_ptr<wp::HttpClient> http =
      wp::makeCurlHttpClient(r.settings.base.rfind("http://", 0) == 0, &gStop);
  const wp::UpdateOutcome outcome = wp::updateArchives(files, *http, r.settings, gStop, progress);
  // Change and failure are independent: one daily can be fetched while another fails. Only a run
  // with neither ends here; a failure without a change goes on to the summary and status 1.
  if (!outcome.changed() && !outcome.failed) {
    progress.line(r.dir + " is up to date with " + r.settings.base + ": nothing new");
    return 0;
  }
  progress.line(r.dir + ": " + std::to_string(outcome.fetched) + " fetched, " + std::to_string(outcome.removed) +
                " removed" + (outcome.failed ? "; not up to date, the failure named above" : ""));
  // Starts true so that a run that needs no reload does not count as a failed one.
  bool reloaded = true;
  // A partly failed run still reloads if it changed something, so the service gets the files that
  // did arrive.
  if (r.reload && outcome.changed()) {
    std::error_code ignored;
    // Absolute and with symbolic links resolved, so different spellings of one directory give the
    // same text to look for.
    const std::string dir = std::filesystem::weakly_canonical(std::filesystem::absolute(r.dir), ignored).string();
    // getenv gives null for an unset variable, and a std::string must not be built from null;
    // hence the empty text below.
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    reloaded = wp::reloadServicesReading(dir, xdg ? xdg : "", progress);
  }
  return outcome.failed || !reloaded ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  if (const std::optional<int> status = readRequest(argc, argv, request)) return *status;
  // Set up only after the command line is accepted and before any work on the directory, so that a
  // signal during the update ends in the handler below.
  wp::raiseFlagOnTerminationSignals(gStop);
  wp::UpdateProgress progress(stderr, ::isatty(2) == 1);
  try {
    return update(request, progress);
  } catch (const wp::UpdateStopped&) {
    const int signo = wp::lastTerminationSignal();
    progress.line("stopped by " + std::string(signo == SIGINT ? "SIGINT" : "SIGTERM") + "; " + request.dir +
                  " holds what was put in place before");
    // The shell's convention of 128 plus the signal number: 130 for SIGINT (2), 143 for SIGTERM
    // (15). With no signal recorded, both the message and the status fall back to SIGTERM.
    return 128 + (signo ? signo : SIGTERM);
  } catch (const wp::DosError& e) {
    // System errors from later than the opening of the directory, which update reports itself;
    // control then falls to the status 1 below.
    progress.line(request.dir + ": " + e.what());
  }
  return 1;
}
