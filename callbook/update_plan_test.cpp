// The plan of callbookd-update as a table: the site's answers against the
// local files, for the complete archive and for a daily.
#include "callbook/update_plan.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

constexpr std::int64_t kComplete = 1000;  // the complete archive the set holds

// Every row judges one daily on its own against a complete archive of time 1000. The local copy
// counts only when its time is strictly later: 1050 is kept on a 304 or 404, while 950 and 1000
// are both removed. With no local copy there is nothing to remove, so the same answers give
// NotNeeded or Missing instead.
TEST(UpdatePlan, ADailyFromTheSitesAnswerAndTheLocalCopy) {
  const LocalArchive none{};
  const LocalArchive newer{true, kComplete + 50, "\"n\""};    // published after the complete archive
  const LocalArchive overtaken{true, kComplete - 50, "\"o\""};  // before it: a new complete archive overtook it
  const LocalArchive same{true, kComplete, ""};                 // published with it
  const Fetched fresh{SiteAnswer::New, kComplete + 90, "\"f\"", ""};
  // A New answer is not enough for Take. This one is dated 990, before the complete archive's
  // 1000, so the verdict depends only on whether a local file has to go.
  const Fetched stale{SiteAnswer::New, kComplete - 10, "\"s\"", ""};
  const Fetched notModified{SiteAnswer::NotModified, 0, "", ""};
  const Fetched missing{SiteAnswer::Missing, 0, "", "404 Not Found"};
  // Both of these are Failed and differ only in the reason. A failure says nothing about the
  // daily, so even an overtaken copy is not judged Remove.
  const Fetched busy{SiteAnswer::Failed, 0, "", "the server answered 503 Service Unavailable"};
  const Fetched timedOut{SiteAnswer::Failed, 0, "", "connection timed out after 60 s"};
  const struct {
    const char* what;
    LocalArchive local;
    Fetched fetched;
    Fate fate;
  } cases[] = {
      {"new, none here", none, fresh, Fate::Take},
      {"new, an older one here", newer, fresh, Fate::Take},
      {"new, one overtaken here", overtaken, fresh, Fate::Take},
      {"200 for a file not after the complete archive, none here", none, stale, Fate::NotNeeded},
      {"200 for a file not after the complete archive, one here", overtaken, stale, Fate::Remove},
      {"304, none here", none, notModified, Fate::NotNeeded},
      {"304, a newer one here", newer, notModified, Fate::Keep},
      {"304, one overtaken here", overtaken, notModified, Fate::Remove},
      {"304, one as old as the complete archive", same, notModified, Fate::Remove},
      {"404, none here", none, missing, Fate::Missing},
      {"404, a newer one here", newer, missing, Fate::Keep},
      {"404, one overtaken here", overtaken, missing, Fate::Remove},
      {"503, none here", none, busy, Fate::Failed},
      {"503, a newer one here", newer, busy, Fate::Failed},
      {"time-out, one overtaken here", overtaken, timedOut, Fate::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveVerdict v = judgeDaily("l_am_wed.zip", c.local, c.fetched, kComplete);
    EXPECT_EQ(v.fate, c.fate);
    EXPECT_EQ(v.name, "l_am_wed.zip");
    // The reason must come through word for word from the fetch. It is compared for Failed rows
    // only; the text of a Missing answer is not checked here.
    if (c.fate == Fate::Failed) {
      EXPECT_EQ(v.reason, c.fetched.reason);
    }
  }
}

// Unlike a daily, the complete archive has nothing to fall back on: Missing is judged Failed even
// when a copy is here, and NotModified is a failure when there is no copy it could refer to.
TEST(UpdatePlan, TheCompleteArchiveComesFirstAndAFailureOfItStopsTheRun) {
  const LocalArchive none{};
  const LocalArchive here{true, 700, "\"c\""};
  const Fetched fresh{SiteAnswer::New, 900, "\"f\"", ""};
  const struct {
    const char* what;
    LocalArchive local;
    Fetched fetched;
    Fate fate;
    std::int64_t completeTime;  // of the set after it
  } cases[] = {
      {"new, none here", none, fresh, Fate::Take, 900},
      {"new, an older one here", here, fresh, Fate::Take, 900},
      {"304, one here", here, {SiteAnswer::NotModified, 0, "", ""}, Fate::Keep, 700},
      {"304 to a request without condition", none, {SiteAnswer::NotModified, 0, "", ""}, Fate::Failed, 0},
      {"404: the site is broken, not a day without news", here, {SiteAnswer::Missing, 0, "", "404"}, Fate::Failed, 0},
      {"503", here, {SiteAnswer::Failed, 0, "", "503"}, Fate::Failed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveVerdict v = judgeComplete(c.local, c.fetched);
    EXPECT_EQ(v.fate, c.fate);
    // A failed verdict leaves no time to judge the dailies by, so the 0 in those rows is never
    // compared. Take gives the fetched time, 900, and Keep the local one, 700.
    if (v.fate != Fate::Failed) {
      EXPECT_EQ(completeTimeAfter(v, c.local, c.fetched), c.completeTime);
    }
  }
  // The dailies are judged against the complete archive's time, so its name has to come before the
  // seven others.
  EXPECT_EQ(archiveNames().front(), kCompleteArchive);
  EXPECT_EQ(archiveNames().size(), 8u);
}

TEST(UpdatePlan, RequestsAreConditionalOnWhatTheSetHolds) {
  const std::int64_t complete = 1000;
  // The complete archive: on its own copy, or on nothing.
  RequestCondition c = conditionFor(kCompleteArchive, {true, 700, "\"c\""}, 0);
  EXPECT_EQ(c.modifiedSince, 700);
  EXPECT_EQ(c.noneMatch, "\"c\"");
  c = conditionFor(kCompleteArchive, {}, 0);
  // No time and no tag make the request unconditional, which is why a 304 to it counts as a
  // failure in the test above.
  EXPECT_FALSE(c.modifiedSince);
  EXPECT_EQ(c.noneMatch, "");
  // A daily: on its own copy when that counts, else on the complete
  // archive's time (its tag says nothing then).
  c = conditionFor("l_am_mon.zip", {true, complete + 5, "\"m\""}, complete);
  EXPECT_EQ(c.modifiedSince, complete + 5);
  EXPECT_EQ(c.noneMatch, "\"m\"");
  // At 995 the copy is older than the complete archive's 1000, so the request asks for changes
  // since 1000 and drops the tag.
  c = conditionFor("l_am_mon.zip", {true, complete - 5, "\"m\""}, complete);
  EXPECT_EQ(c.modifiedSince, complete);
  EXPECT_EQ(c.noneMatch, "");
  // Without a copy the time is still sent, so a daily no newer than the complete archive can be
  // answered with a 304, which judgeDaily turns into NotNeeded.
  c = conditionFor("l_am_mon.zip", {}, complete);
  EXPECT_EQ(c.modifiedSince, complete);
}

}  // namespace
}  // namespace wp
