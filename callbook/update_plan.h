#pragma once
// What a run of callbookd-update does with the archives of a directory: the
// pure decisions, from the local files' times and entity tags and the site's
// answers, with no file or network in sight (the performer is
// callbookd_update_main.cpp).
//
// The site publishes one complete archive (l_amat.zip, weekly) and seven
// daily ones (l_am_sun.zip ... l_am_sat.zip), each daily holding one day's
// changes and overwriting the one of the same weekday a week before. The
// current state is the newest complete archive with the dailies published
// after it; a daily published no later than the complete archive holds
// nothing the complete archive lacks. A file's age is the server's
// Last-Modified, kept as the local file's time.
//
// The rules:
//  - the complete archive is asked for on the condition of the local one
//    (its time, its entity tag); a daily on the condition of the local
//    daily when that is newer than the complete archive the set holds, and
//    otherwise on the complete archive's time (so a daily older than it is
//    not even sent);
//  - a complete archive that cannot be had (any answer but 200 or a 304 to
//    a local copy) fails the run before any daily: every daily builds on it;
//  - a daily: a new one (200) published after the complete archive is
//    taken; one not newer is not needed; a 304 keeps a local copy newer
//    than the complete archive; a local daily no newer than the complete
//    archive is removed; a 404 is the site not publishing that day: named,
//    no failure, a local copy newer than the complete archive kept; a 5xx,
//    a time-out or a damaged download fails that daily alone (its local copy
//    stays as it was), and the run ends with status 1 once the others are in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wp {

inline constexpr const char* kCompleteArchive = "l_amat.zip";

// The names of the archives in the order a run takes them: the complete
// one first.
std::vector<std::string> archiveNames();

// An archive in the directory, or none.
struct LocalArchive {
  bool present = false;
  std::int64_t time = 0;  // its modification time: the server's Last-Modified
  std::string etag;       // as the server gave it, or empty
};

// The condition of a request.
struct RequestCondition {
  std::optional<std::int64_t> modifiedSince;
  std::string noneMatch;
};

// What to send for `name`; `completeTime` is the time of the complete
// archive the new set holds (unused for the complete archive itself).
RequestCondition conditionFor(const std::string& name, const LocalArchive& local, std::int64_t completeTime);

// The site's answer for one archive, as the fetch judged it.
enum class SiteAnswer {
  New,          // 200, downloaded and checked: loadable licence data
  NotModified,  // 304
  Missing,      // 404
  Failed,       // any other status, a time-out, a broken or damaged download
};

struct Fetched {
  SiteAnswer answer = SiteAnswer::Failed;
  std::int64_t time = 0;  // New: the server's Last-Modified
  std::string etag;       // New: the server's entity tag, or empty
  std::string reason;     // Failed, Missing: in words
};

enum class Fate {
  Take,       // the download replaces the local file (or is new)
  Keep,       // the local file stays as it is and counts
  Remove,     // the local file goes: the complete archive overtakes it
  NotNeeded,  // nothing local, nothing taken
  Missing,    // the site has none today (a daily): named, no failure
  Failed,     // named; the local file, if any, stays as it was
};

struct ArchiveVerdict {
  std::string name;
  Fate fate = Fate::NotNeeded;
  std::string reason;
};

// The complete archive's verdict from its local copy and its answer.
ArchiveVerdict judgeComplete(const LocalArchive& local, const Fetched& fetched);

// The time of the complete archive the new set holds, after its verdict
// (Take or Keep).
std::int64_t completeTimeAfter(const ArchiveVerdict& complete, const LocalArchive& local, const Fetched& fetched);

// A daily's verdict, against the complete archive of the new set.
ArchiveVerdict judgeDaily(const std::string& name, const LocalArchive& local, const Fetched& fetched,
                          std::int64_t completeTime);

}  // namespace wp
