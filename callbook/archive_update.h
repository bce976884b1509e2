#pragma once
// One run of callbookd-update on a directory it holds (the caller has taken
// the directory's lock): the performer of the plan in update_plan.h, through
// the file layer (every write, flush, rename and removal a step of the fault
// seam) and an HttpClient (the network, or a test's stand-in).
//
// Each archive is fetched to a scratch file beside it (".NAME.part", which
// callbookd passes over), its time set to the server's Last-Modified,
// checked with the loader as the service loads it, and only then renamed
// over the old one, its entity tag (".NAME.etag") replaced after it. The
// complete archive is fetched and put in place first; a daily only once the
// complete archive it builds on is in place. A failure of one daily leaves
// it as it was and the others are still taken; a failure of the complete
// archive, or of any step that puts a file in place, ends the run before
// the files that come after it. At any moment each archive is its old
// version or its new one, whole; scratch files of a killed run are removed
// at the start of the next.
//
// A stop (the flag turned true: SIGTERM, SIGINT) ends the transfer or the
// check under way at once and leaves through UpdateStopped; the scratch file
// in work is removed, and what was already put in place stays.

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

#include "callbook/update_progress.h"
#include "platform/files/files.h"
#include "platform/http/http_client.h"

namespace wp {

struct UpdateSettings {
  std::string base = "https://data.fcc.gov/download/pub/uls";
  HttpLimits limits;
  int retries = 2;              // tries more after a 5xx or a time-out
  long retryWaitSeconds = 10;   // before the first retry, doubling for each next one
};

class UpdateStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped"; }
};

struct UpdateOutcome {
  int fetched = 0;
  int removed = 0;
  bool failed = false;  // a file could not be had or put in place
  bool changed() const { return fetched + removed > 0; }
};

// Where the archive `name` is published under `base`.
std::string archiveUrl(const std::string& base, const std::string& name);

// `files` has the directory as its base. Throws UpdateStopped on a stop.
UpdateOutcome updateArchives(Files& files, HttpClient& http, const UpdateSettings& settings,
                             const std::atomic<bool>& stop, UpdateProgress& progress);

}  // namespace wp
