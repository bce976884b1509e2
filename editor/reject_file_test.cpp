#include "editor/reject_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "common/files_board_writer.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "platform/centred_text.h"

namespace wp {
namespace {

// Keys typed at a prompt: taken by waitKey(), never seen by a poll between
// listed lines.
constexpr std::uint64_t kAtPrompt = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kPagePrompt = "<M>ore <S>tart over <Q>uit";

class RejectFileTest : public ::testing::Test {
 protected:
  RejectFileTest() : files(dir.path()) {}

  // A fresh editor session; answers are typed at prompts.
  void session(std::string_view answers = {}) {
    ed.reset();
    pf = std::make_unique<ScriptedPlatform>(files);
    ed = std::make_unique<EditorState>(*pf);
    for (char k : answers) pf->keyAfterLineEnds(static_cast<unsigned char>(k), kAtPrompt);
  }

  // Runs the viewer; nothing when it was still waiting at a prompt when the
  // script ran out.
  std::optional<Next> view() {
    try {
      return viewRejects(*ed);
    } catch (const ProgramEnd&) {
      return std::nullopt;
    }
  }

  std::string row(int r) const { return pf->screen().rowTrimmed(r); }
  // The last non-empty row of the work area.
  std::string lastListed() const {
    for (int r = 24; r >= 1; --r)
      if (!row(r).empty()) return row(r);
    return {};
  }
  bool promptShown() const { return row(25) == std::string(centreColumn(26) - 1, ' ') + std::string(kPagePrompt); }

  void numberedLines(int n) {
    std::string content;
    for (int i = 1; i <= n; ++i) content += "LINE" + std::to_string(100 + i).substr(1) + "\r\n";
    dir.write(kRejectFileName, content);
  }

  TempDir dir;
  Files files;
  FilesBoardWriter writer{files};
  std::unique_ptr<ScriptedPlatform> pf;
  std::unique_ptr<EditorState> ed;
};

TEST_F(RejectFileTest, EntriesAreTheLineUpToItsCrThenCrLf) {
  const std::string malformed = "C~N0BAD Q~N0HUB.#NOCAL.CA.USA.NAO~910906 N~JOE~X \r\n";
  appendReject(writer, "C~N0ONE Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r\n");
  appendReject(writer, malformed);
  appendReject(writer, "C~N0TAB\tN~\xff\x01 \r");
  appendReject(writer, "C~N0LF N~UNIX \n");     // a line of a file with LF line ends
  appendReject(writer, "C~N0END L~NO LINE END");  // the last line of a file without one
  appendReject(writer, "C~N0LF1 \nC~N0LF2 \n");      // a last piece of LF-ended lines: all logged
  EXPECT_EQ(dir.read(kRejectFileName),
            "C~N0ONE Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r\r\n"
            "C~N0BAD Q~N0HUB.#NOCAL.CA.USA.NAO~910906 N~JOE~X \r\r\n"
            "C~N0TAB\tN~\xff\x01 \r\r\n"
            "C~N0LF N~UNIX \r\n"
            "C~N0END L~NO LINE END\r\n"
            "C~N0LF1 \nC~N0LF2 \r\n");
}

TEST_F(RejectFileTest, ThreeRejectionsListAsSixLinesWithoutNumbers) {
  appendReject(writer, "C~N0ONE O~910906 \r\n");
  appendReject(writer, "C~N0TWO O~910907 \r\n");
  session("Q");
  appendReject(writer, "C~N0THREE O~910908 \r\n");  // a later pass of another run
  EXPECT_EQ(view(), Next::MaintenanceMenu);
  EXPECT_EQ(row(1), "C~N0ONE O~910906");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), "C~N0TWO O~910907");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(5), "C~N0THREE O~910908");
  EXPECT_EQ(row(6), "");
  EXPECT_EQ(pf->screen().lineEnds(), 6u);
  EXPECT_TRUE(promptShown());
  EXPECT_FALSE(ed->maintenance.noRejectNotice);
  EXPECT_TRUE(pf->tones().empty());
}

TEST_F(RejectFileTest, ShortOrMissingFileIsReportedAbsent) {
  struct Case {
    std::optional<std::string> content;
    bool listed;
  };
  const Case cases[] = {{std::nullopt, false}, {"", false}, {std::string(17, 'x') + "\r\n", false},
                        {std::string(18, 'x') + "\r\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? std::to_string(c.content->size()) + " bytes" : "no file");
    std::remove(dir.file(kRejectFileName).c_str());
    if (c.content) dir.write(kRejectFileName, *c.content);
    session("Q");
    EXPECT_EQ(view(), Next::MaintenanceMenu);
    EXPECT_EQ(dir.exists(kRejectFileName), c.listed);
    EXPECT_EQ(ed->maintenance.noRejectNotice, !c.listed);
    if (c.listed) {
      EXPECT_EQ(row(1), std::string(18, 'x'));
      EXPECT_TRUE(pf->tones().empty());
    } else {
      EXPECT_EQ(pf->tones(), (std::vector<ToneEvent>{{2000, 3}}));
      EXPECT_EQ(pf->keysLeft(), 1u);  // no prompt was shown
    }
  }
}

TEST_F(RejectFileTest, PagesOfTwentyThreeLines) {
  numberedLines(50);
  session("");
  EXPECT_EQ(view(), std::nullopt);
  EXPECT_EQ(lastListed(), "LINE23");
  EXPECT_EQ(row(1), "LINE01");
  EXPECT_TRUE(promptShown());

  session("m");
  EXPECT_EQ(view(), std::nullopt);
  EXPECT_EQ(lastListed(), "LINE46");
  EXPECT_EQ(row(1), "LINE24");  // continued on the row after LINE23, then scrolled

  session("MM");
  EXPECT_EQ(view(), std::nullopt);
  EXPECT_EQ(lastListed(), "LINE50");
  EXPECT_TRUE(pf->tones().empty());

  // "M" at the end: the tone, and the listing from the first line again.
  session("MMM");
  EXPECT_EQ(view(), std::nullopt);
  EXPECT_EQ(pf->tones(), (std::vector<ToneEvent>{{2000, 3}}));
  EXPECT_EQ(row(1), "LINE01");
  EXPECT_EQ(lastListed(), "LINE23");

  // "S" at any stop: from the first line again, without the tone.
  session("MS");
  EXPECT_EQ(view(), std::nullopt);
  EXPECT_TRUE(pf->tones().empty());
  EXPECT_EQ(row(1), "LINE01");
  EXPECT_EQ(lastListed(), "LINE23");
  EXPECT_EQ(pf->screen().lineEnds(), 46u + 23u);

  // Anything but M, S and Q leaves, like Q.
  for (const char* keys : {"Q", "q", "x", " "}) {
    session(keys);
    EXPECT_EQ(view(), Next::MaintenanceMenu) << keys;
    EXPECT_EQ(pf->screen().lineEnds(), 23u);
  }
}

TEST_F(RejectFileTest, KeyPressedWhileListingStopsAtOnce) {
  numberedLines(50);
  session();
  pf->keyAfterLineEnds('x', 5);
  EXPECT_EQ(view(), std::nullopt);
  EXPECT_EQ(lastListed(), "LINE05");
  EXPECT_TRUE(promptShown());

  // "M" goes on where it stopped; the page still ends after line 23.
  session();
  pf->keyAfterLineEnds('x', 5);
  pf->keyAfterLineEnds('M', kAtPrompt);
  EXPECT_EQ(view(), std::nullopt);
  EXPECT_EQ(row(5), "LINE05");
  EXPECT_EQ(row(6), "LINE06");
  EXPECT_EQ(lastListed(), "LINE23");
  EXPECT_EQ(pf->screen().lineEnds(), 23u);
}

}  // namespace
}  // namespace wp
