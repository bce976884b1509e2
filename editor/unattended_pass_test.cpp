/*
 * Holds a dry run to the real run: two boards with the same content get the same request, one for
 * real and one dry, and both the report lines and the file trees are compared. The reports must
 * agree except for the ending of the summary, while only the real board may change. The cases
 * differ in whether a lookup file is there, which decides the fate of W1ABL.
 */
#include "editor/unattended_pass.h"

#include <gtest/gtest.h>

#include "testing/file_tree.h"
#include "testing/parms_zq.h"
#include "testing/reporting_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

// A board with what a dry run could get wrong: a file too short to check
// (deleted, its entry logged), an empty one, a missing lookup file (made
// by the pass), a repair from the lookup file, and two records of one
// callsign where the second is only found once the first has gone.
struct DryRunCase {
  const char* what;
  std::string lookup;  // "": no lookup file
  std::vector<std::string> reports;
};

void writeBoard(TempDir& dir, const DryRunCase& c) {
  dir.write("PARMS.ZQ", parmsZq({.fileType = 'S', .sign = "N0BBS", .lookupFile = "HLOOKUP.TXT"}));
  // Twelve bytes with the CR LF, so under the limit of 20, yet one whole record: a rejection is
  // expected before the deletion. The empty 0B.WP gives a deletion alone.
  dir.write("WP/0A.WP", "C~N0A Q~X \r\n");
  dir.write("WP/0B.WP", "");
  // The two NOCALL lines differ only in their O~ field, which shows in the reports which of them
  // was rejected.
  dir.write("WP/0L.WP",
            "C~NOCALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101 \r\n"
            "C~NOCALL Q~N0HUB.#NOCAL.CA.USA.NA O~910102 \r\n"
            "C~W1ABL Q~N0HUB O~910906 N~ANN Z~1 L~X \r\n");
  if (!c.lookup.empty()) dir.write("HLOOKUP.TXT", c.lookup);
}

TEST(UnattendedPass, ADryRunReportsWhatTheRunDoesAndChangesNoByte) {
  // Without the lookup file N0A, both NOCALL records and W1ABL make 4 rejected; with it W1ABL
  // counts as repaired and as passed, leaving 3.
  const DryRunCase cases[] = {
      {"no lookup file", "",
       {"rejected N0A: its file WP\\0A.WP is shorter than 20 bytes [C~N0A Q~X]",
        "deleted WP\\0A.WP: shorter than 20 bytes", "deleted WP\\0B.WP: shorter than 20 bytes",
        "rejected NOCALL: bad callsign [C~NOCALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101]",
        "rejected NOCALL: bad callsign [C~NOCALL Q~N0HUB.#NOCAL.CA.USA.NA O~910102]",
        "rejected W1ABL: home BBS N0HUB not in the lookup file [C~W1ABL Q~N0HUB O~910906 N~ANN Z~1 L~X]",
        "summary: records: 4 rejected, 0 purged, 0 filtered, 0 repaired, 0 changed, 0 filled, 0 passed; "
        "files: 3 read, 2 deleted, 0 left busy"}},
      {"a lookup file that knows N0HUB", "N0HUB    .#NOCAL.CA.USA.NA\r\n",
       {"rejected N0A: its file WP\\0A.WP is shorter than 20 bytes [C~N0A Q~X]",
        "deleted WP\\0A.WP: shorter than 20 bytes", "deleted WP\\0B.WP: shorter than 20 bytes",
        "rejected NOCALL: bad callsign [C~NOCALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101]",
        "rejected NOCALL: bad callsign [C~NOCALL Q~N0HUB.#NOCAL.CA.USA.NA O~910102]",
        "repaired W1ABL: home BBS N0HUB completed to N0HUB.#NOCAL.CA.USA.NA",
        "summary: records: 3 rejected, 0 purged, 0 filtered, 1 repaired, 0 changed, 0 filled, 1 passed; "
        "files: 3 read, 2 deleted, 0 left busy"}},
  };
  for (const DryRunCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir realDir, dryDir;
    writeBoard(realDir, c);
    writeBoard(dryDir, c);
    // Taken before either run; as both boards start equal, it is the baseline for the real one
    // too.
    const auto before = fileTree(dryDir.path());

    Files realFiles(realDir.path()), dryFiles(dryDir.path());
    ReportingPlatform real(realFiles), dry(dryFiles);
    PassRequest request;
    ASSERT_EQ(runPassRequest(real, request), 0);
    // Reusing the request keeps dryRun the only difference between the runs.
    request.dryRun = true;
    ASSERT_EQ(runPassRequest(dry, request), 0);

    EXPECT_EQ(real.reports, c.reports);
    std::vector<std::string> dryReports = c.reports;
    dryReports.back() += "; dry run, nothing written";
    EXPECT_EQ(dry.reports, dryReports) << "the dry run decides on the board the run would have left";
    EXPECT_TRUE(fileTree(dryDir.path()) == before) << "a dry run changes no byte";
    // Without a change here, the untouched dry board would prove nothing.
    EXPECT_FALSE(fileTree(realDir.path()) == before);
    EXPECT_EQ(realDir.exists("HLOOKUP.TXT"), true) << "the run makes a missing lookup file";
  }
}

}  // namespace
}  // namespace wp
