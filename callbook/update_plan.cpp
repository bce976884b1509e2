/*
 * Decides, without side effects, what to ask the site for and what each answer means for the local
 * files. The complete archive has to be judged first, because its verdict yields the time against
 * which every daily is then requested and judged. Verdicts start as Failed, and a branch has to
 * replace that for any other outcome.
 */
#include "callbook/update_plan.h"

namespace wp {

std::vector<std::string> archiveNames() {
  std::vector<std::string> names{kCompleteArchive};
  for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"})
    names.push_back(std::string("l_am_") + day + ".zip");
  return names;
}

RequestCondition conditionFor(const std::string& name, const LocalArchive& local, std::int64_t completeTime) {
  const bool ownCondition = local.present && (name == kCompleteArchive || local.time > completeTime);
  if (ownCondition) return {local.time, local.etag};
  // With no local copy there is nothing to compare, so the request carries no condition.
  if (name == kCompleteArchive) return {};
  // With the complete archive at 1000 and a local daily at 900, 1000 is sent. The entity tag is
  // left out because it belongs to the outdated copy.
  return {completeTime, ""};
}

ArchiveVerdict judgeComplete(const LocalArchive& local, const Fetched& fetched) {
  ArchiveVerdict v{kCompleteArchive, Fate::Failed, fetched.reason};
  switch (fetched.answer) {
    case SiteAnswer::New:
      v.fate = Fate::Take;
      break;
    case SiteAnswer::NotModified:
      if (local.present) v.fate = Fate::Keep;
      else v.reason = "the server answered 304 Not Modified to a request without condition";
      break;
    case SiteAnswer::Missing:
    case SiteAnswer::Failed:
      break;
  }
  return v;
}

std::int64_t completeTimeAfter(const ArchiveVerdict& complete, const LocalArchive& local, const Fetched& fetched) {
  return complete.fate == Fate::Take ? fetched.time : local.time;
}

ArchiveVerdict judgeDaily(const std::string& name, const LocalArchive& local, const Fetched& fetched,
                          std::int64_t completeTime) {
  const bool localCounts = local.present && local.time > completeTime;
  const Fate stale = local.present ? Fate::Remove : Fate::NotNeeded;
  ArchiveVerdict v{name, Fate::Failed, fetched.reason};
  switch (fetched.answer) {
    case SiteAnswer::New:
      v.fate = fetched.time > completeTime ? Fate::Take : stale;
      if (v.fate != Fate::Take) v.reason = "published no later than the complete archive";
      break;
    case SiteAnswer::NotModified:
      // Without a newer local copy the condition was the complete archive's time, so a 304 means
      // nothing later has been published.
      v.fate = localCounts ? Fate::Keep : stale;
      break;
    case SiteAnswer::Missing:
      // Named either way; a copy newer than the complete archive still counts.
      v.fate = localCounts ? Fate::Keep : local.present ? Fate::Remove : Fate::Missing;
      if (v.fate == Fate::Keep) v.reason = "kept: " + fetched.reason;
      break;
    case SiteAnswer::Failed:
      break;
  }
  // Replaces any reason set above, such as the one that came with a 404.
  if (v.fate == Fate::Remove) v.reason = "older than the complete archive";
  return v;
}

}  // namespace wp
