/*
 * Brings a directory's licence archives up to date from a web site and reports what was fetched,
 * removed or failed. The complete archive goes first, because its time then shapes the request and
 * the verdict for the daily ones. An archive passes through a conditional request into a hidden
 * scratch file, a trial load of that file, a verdict from the update plan, and then a rename, a
 * removal or no change. The entity tag kept beside an archive makes the next run's request
 * conditional. One stop flag is shared by the waits, the trial load and the steps between; a stop
 * leaves as an exception, after the scratch files are cleared.
 */
#include "callbook/archive_update.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "callbook/licence_loader.h"
#include "callbook/update_plan.h"

namespace wp {

namespace {

// updateArchives() spells this name out by itself when it cleans up, so the two must change
// together.
std::string scratchOf(const std::string& name) { return "." + name + ".part"; }
std::string etagFileOf(const std::string& name) { return "." + name + ".etag"; }

std::string publishedText(std::int64_t when) {
  const std::time_t t = static_cast<std::time_t>(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

std::string statusText(long status) {
  switch (status) {
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 410: return "410 Gone";
    case 429: return "429 Too Many Requests";
    case 500: return "500 Internal Server Error";
    case 502: return "502 Bad Gateway";
    case 503: return "503 Service Unavailable";
    case 504: return "504 Gateway Timeout";
    default: return "status " + std::to_string(status);
  }
}

// An error's text with its number last: "write PATH: No space left on
// device (error 61)"; `dropPrefix` (a scratch file's path the message names
// already by its address) is left out.
std::string wordsOf(const DosError& e, const std::string& dropPrefix = {}) {
  // The number has to go first, since the path is looked for at the very start of what is left.
  // The 2 added covers the colon and space after the path.
  std::string text = e.what();
  const std::string number = "error " + std::to_string(e.number()) + ": ";
  if (text.rfind(number, 0) == 0) text.erase(0, number.size());
  if (!dropPrefix.empty() && text.rfind(dropPrefix + ": ", 0) == 0) text.erase(0, dropPrefix.size() + 2);
  return text + " (error " + std::to_string(e.number()) + ")";
}

LocalArchive localArchive(Files& files, const std::string& name) {
  LocalArchive a;
  const std::optional<FileStamp> stamp = files.stamp(name);
  // An absent archive returns without its tag being read, so a leftover tag cannot make the
  // request for a file that is not there conditional.
  if (!stamp) return a;
  a.present = true;
  // Rounds down to whole seconds on both sides of 1970, where plain division would round towards
  // zero: 1999999999 ns gives 1, and -1500000000 ns gives -(2499999999 / 1000000000) = -2.
  a.time = stamp->mtimeNs >= 0 ? stamp->mtimeNs / 1000000000 : -((-stamp->mtimeNs + 999999999) / 1000000000);
  if (files.exists(etagFileOf(name))) {
    // putInPlace() ends the tag with a newline, which comes off again here to give back the tag as
    // the server sent it.
    a.etag = files.readAll(etagFileOf(name));
    while (!a.etag.empty() && (a.etag.back() == '\n' || a.etag.back() == '\r')) a.etag.pop_back();
  }
  return a;
}

// The body of a 200 answer, into the scratch file, made with the first
// byte (an answer without a body, 304 above all, makes none).
class ScratchBody : public HttpBody {
 public:
  ScratchBody(Files& files, std::string name, UpdateProgress& progress)
      : files_(files), name_(std::move(name)), progress_(progress) {}
  void write(std::string_view bytes) override { file().write(bytes); }
  // A bar only for a body being written: an answer without one (304, 404)
  // shows nothing.
  void progress(std::int64_t received, std::int64_t expected) override {
    if (file_) progress_.downloadGoesOn(received, expected);
  }
  NewFile& file() {
    if (!file_) file_ = files_.create(name_);
    return *file_;
  }

 private:
  Files& files_;
  std::string name_;
  UpdateProgress& progress_;
  // Null until the first byte or the first call of file(); progress() takes that as the sign that
  // no body is being written.
  std::unique_ptr<NewFile> file_;
};

// A download the loader refuses, with the loader's error.
class NotLoadable : public DosError {
 public:
  // A type of its own lets fetch() tell a refused archive from a failure to write the scratch
  // file; being a DosError too, it must be caught before that one.
  explicit NotLoadable(const DosError& e) : DosError(e) {}
};

// One run's performer: fetches, checks and puts in place.
class Updater {
 public:
  Updater(Files& files, HttpClient& http, const UpdateSettings& settings, const std::atomic<bool>& stop,
          UpdateProgress& progress)
      : files_(files), http_(http), settings_(settings), stop_(stop), progress_(progress) {}

  UpdateOutcome run();

 private:
  Fetched fetch(const std::string& name, const RequestCondition& condition);
  Fetched fetchOnce(const std::string& name, const HttpRequest& request, bool& retry);
  void check(const std::string& name);
  void waitBeforeRetry(int attempt);
  void throwIfStopped() const {
    if (stop_.load()) throw UpdateStopped();
  }
  bool perform(const ArchiveVerdict& verdict, const Fetched& fetched);
  void putInPlace(const std::string& name, const Fetched& fetched);
  void removeArchive(const std::string& name);
  void removeScratch(const std::string& name);

  Files& files_;
  HttpClient& http_;
  // Held by reference like its neighbours, so the caller's objects must outlive the run.
  const UpdateSettings& settings_;
  const std::atomic<bool>& stop_;
  UpdateProgress& progress_;
  // Filled in as verdicts are carried out, and returned as it stands when the run ends early.
  UpdateOutcome outcome_;
};

void Updater::removeScratch(const std::string& name) {
  if (files_.exists(scratchOf(name))) files_.remove(scratchOf(name));
}

// One request turned into a Fetched. `retry` comes back true for a time-out or a status of 500 and
// above, so a 503 is tried again and a 403 is not.
Fetched Updater::fetchOnce(const std::string& name, const HttpRequest& request, bool& retry) {
  retry = false;
  ScratchBody body(files_, scratchOf(name), progress_);
  progress_.downloadBegins(name);
  HttpAnswer answer;
  try {
    answer = http_.get(request, body);
  } catch (const HttpError& e) {
    progress_.downloadEnds();
    if (e.failure() == HttpFailure::Stopped) throw UpdateStopped();
    retry = e.failure() == HttpFailure::TimedOut;
    return {SiteAnswer::Failed, 0, "", e.reason()};
  }
  progress_.downloadEnds();
  if (answer.status == 304) return {SiteAnswer::NotModified, 0, "", ""};
  // A 404 is an answer of its own rather than a failure: it is neither retried nor counted against
  // the run.
  if (answer.status == 404) return {SiteAnswer::Missing, 0, "", statusText(404)};
  if (answer.status != 200) {
    retry = answer.status >= 500;
    return {SiteAnswer::Failed, 0, "", "the server answered " + statusText(answer.status)};
  }
  // Without a Last-Modified time the present time stands in, both for the file and for the
  // published time that is reported.
  const std::int64_t time = answer.lastModified.value_or(static_cast<std::int64_t>(std::time(nullptr)));
  // Going through file() makes the scratch file even when a 200 came with no body, so check() has
  // a file to judge.
  body.file().finish(time);
  return {SiteAnswer::New, time, answer.etag, ""};
}

void Updater::waitBeforeRetry(int attempt) {
  // The wait doubles with each attempt, counted from 0: a setting of 5 gives 5, 10, then 20
  // seconds. It is slept in short pieces so that a stop is noticed within about 50 ms.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.retryWaitSeconds << attempt);
  while (std::chrono::steady_clock::now() < until) {
    throwIfStopped();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The archive, with the retries a 5xx or a time-out earns; a download that
// came is checked before it counts.
Fetched Updater::fetch(const std::string& name, const RequestCondition& condition) {
  HttpRequest request{archiveUrl(settings_.base, name), condition.modifiedSince, condition.noneMatch,
                      settings_.limits};
  // `retries` counts the attempts after the first, so 2 allows three requests in all.
  for (int attempt = 0;; ++attempt) {
    throwIfStopped();
    bool retry = false;
    Fetched fetched;
    try {
      fetched = fetchOnce(name, request, retry);
      if (fetched.answer == SiteAnswer::New) check(name);
    } catch (const LoadStopped&) {
      throw UpdateStopped();
    } catch (const NotLoadable& e) {
      // fetchOnce() has left `retry` false by now, so an archive the loader refuses is not
      // downloaded again.
      fetched = {SiteAnswer::Failed, 0, "", "not loadable licence data: " + wordsOf(e, files_.resolve(scratchOf(name)))};
    } catch (const DosError& e) {  // writing the scratch file
      fetched = {SiteAnswer::Failed, 0, "", wordsOf(e)};
    }
    // A refused or half-written file must not stay for the next attempt; after a New answer the
    // scratch file is kept for perform().
    if (fetched.answer == SiteAnswer::Failed) removeScratch(name);
    if (!retry || attempt >= settings_.retries) return fetched;
    progress_.line(request.url + ": " + fetched.reason + "; trying again");
    waitBeforeRetry(attempt);
  }
}

// Loads the scratch file as a real load would and drops the result: returning without an exception
// is the approval.
void Updater::check(const std::string& name) {
  LicenceSource source;
  source.archive = files_.resolve(scratchOf(name));
  LoadOptions options;
  // Lets a stop break off the load itself, which may be long for the complete archive.
  options.stop = &stop_;
  try {
    loadLicences({source}, nullptr, options);
  } catch (const LoadStopped&) {
    // Passed on unwrapped, so that fetch() reports a stop and not a bad archive.
    throw;
  } catch (const DosError& e) {
    throw NotLoadable(e);
  }
}

void Updater::putInPlace(const std::string& name, const Fetched& fetched) {
  // Read before the rename, after which the scratch name is gone.
  const std::int64_t size = files_.size(scratchOf(name));
  files_.rename(scratchOf(name), name);
  // After the archive: an entity tag newer than its archive would make the
  // next run keep an old file; an older one only costs a download.
  if (!fetched.etag.empty()) files_.replace(etagFileOf(name), fetched.etag + "\n");
  else if (files_.exists(etagFileOf(name))) files_.removeDurably(etagFileOf(name));
  // Counted after the archive and its tag are both dealt with; an exception from either step
  // leaves the count alone.
  ++outcome_.fetched;
  progress_.line(name + ": " + sizeText(size) + " fetched from " + archiveUrl(settings_.base, name) +
                 " (published " + publishedText(fetched.time) + ")");
}

void Updater::removeArchive(const std::string& name) {
  // The archive goes before its tag: if the run is killed in between, a tag without an archive
  // remains, which run() clears at its start.
  files_.removeDurably(name);
  if (files_.exists(etagFileOf(name))) files_.removeDurably(etagFileOf(name));
  ++outcome_.removed;
  progress_.line(name + ": removed, older than the complete archive");
}

// Carries out one verdict; false when the run must end here.
bool Updater::perform(const ArchiveVerdict& verdict, const Fetched& fetched) {
  const std::string url = archiveUrl(settings_.base, verdict.name);
  if (fetched.answer == SiteAnswer::Missing)
    progress_.line(verdict.name + ": not published at " + url + " (" + fetched.reason +
                   "): none that day, not a failure");
  try {
    // The last look at the stop flag before the archive's files are changed.
    throwIfStopped();
    switch (verdict.fate) {
      case Fate::Take: putInPlace(verdict.name, fetched); break;
      case Fate::Remove: removeArchive(verdict.name); break;
      case Fate::Keep: progress_.quietLine(verdict.name + ": not changed at " + url); break;
      case Fate::NotNeeded: progress_.quietLine(verdict.name + ": nothing needed from " + url); break;
      case Fate::Missing: break;
      case Fate::Failed:
        outcome_.failed = true;
        progress_.line(url + ": " + verdict.reason);
        // A failed daily archive marks the run as failed but lets the next ones go on; a failed
        // complete archive ends it.
        return verdict.name != kCompleteArchive;
    }
  } catch (const DosError& e) {
    outcome_.failed = true;
    progress_.line(verdict.name + ": cannot be put in place: " + wordsOf(e));
    // Unlike a failed download, an error in changing the directory ends the run whichever archive
    // it struck.
    return false;
  }
  return true;
}

UpdateOutcome Updater::run() {
  // What a killed or failed run may have left: its scratch files, and the
  // entity tag of an archive whose removal was cut short.
  for (const std::string& name : archiveNames()) {
    removeScratch(name);
    if (!files_.exists(name) && files_.exists(etagFileOf(name))) files_.removeDurably(etagFileOf(name));
  }
  const LocalArchive localComplete = localArchive(files_, kCompleteArchive);
  const Fetched complete = fetch(kCompleteArchive, conditionFor(kCompleteArchive, localComplete, 0));
  const ArchiveVerdict completeVerdict = judgeComplete(localComplete, complete);
  if (!perform(completeVerdict, complete)) return outcome_;
  // The complete archive's time once its verdict is carried out; the daily requests and verdicts
  // below depend on it, so this order must stay.
  const std::int64_t completeTime = completeTimeAfter(completeVerdict, localComplete, complete);
  const std::vector<std::string> names = archiveNames();
  // Skips the first name, which relies on archiveNames() listing the complete archive first.
  for (auto daily = names.begin() + 1; daily != names.end(); ++daily) {
    const LocalArchive local = localArchive(files_, *daily);
    const Fetched fetched = fetch(*daily, conditionFor(*daily, local, completeTime));
    const ArchiveVerdict verdict = judgeDaily(*daily, local, fetched, completeTime);
    const bool goOn = perform(verdict, fetched);
    // A download that was loaded but not taken is not renamed by anyone, so its scratch file is
    // removed here.
    if (fetched.answer == SiteAnswer::New && verdict.fate != Fate::Take) removeScratch(*daily);
    if (!goOn) break;
  }
  return outcome_;
}

}  // namespace

std::string archiveUrl(const std::string& base, const std::string& name) {
  return base + (name == kCompleteArchive ? "/complete/" : "/daily/") + name;
}

UpdateOutcome updateArchives(Files& files, HttpClient& http, const UpdateSettings& settings,
                             const std::atomic<bool>& stop, UpdateProgress& progress) {
  Updater updater(files, http, settings, stop, progress);
  try {
    return updater.run();
  } catch (...) {
    for (const std::string& name : archiveNames()) {
      // Each removal has its own try, so that one failing neither skips the other names nor
      // replaces the error being passed on.
      try {
        if (files.exists("." + name + ".part")) files.remove("." + name + ".part");
      } catch (const DosError&) {  // left for the next run, which removes it first
      }
    }
    // Rethrows the original exception with its type, so the caller can still tell a stop from an
    // error.
    throw;
  }
}

}  // namespace wp
