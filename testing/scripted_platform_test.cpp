/*
 * Pins down what other tests rely on in the scripted platform: line input with its echo and
 * editing, keys that arrive late, the end of the script, and the record of tones and pauses. The
 * line tests queue their keys before calling readLine(), because an empty script throws instead of
 * waiting, and then check both the returned text and the screen model. The last test covers the
 * temporary directory that the fixture stands on.
 */
#include "testing/scripted_platform.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

#include <filesystem>

namespace wp {
namespace {

class ScriptedPlatformTest : public ::testing::Test {
 protected:
  // The order of these members matters: files takes its path from dir, and p is built on files.
  // They are destroyed in reverse, so the directory goes last.
  TempDir dir;
  Files files{dir.path()};
  ScriptedPlatform p{files};
};

TEST_F(ScriptedPlatformTest, ReadLineEchoesAndEdits) {
  p.screen().locate(25, 10);
  // "AB", Backspace, 8-bit byte, comma and quote, DEL as Backspace, ignored
  // keys (a control key, a key that means nothing), then Enter.
  p.keys("AB\b\xe9,\"x");
  p.key(127).key(1).key(kKeyNothing).key(27).keys("y").key(kKeyEnter);
  EXPECT_EQ(p.readLine(), "A\xe9,\"y");
  EXPECT_EQ(p.screen().rowTrimmed(25), std::string(9, ' ') + "A\xe9,\"y");
  // Five bytes are left of the echo that began in column 10, so the cursor stands at 10 + 5 = 15.
  EXPECT_EQ(p.screen().col(), 15);
  EXPECT_EQ(p.screen().lineEnds(), 0u) << "Enter writes no line end";

  // LF ends a line too; Backspace on an empty line does nothing.
  p.screen().locate(3, 1);
  p.key(8).keys("q").key('\n');
  EXPECT_EQ(p.readLine(), "q");
  EXPECT_EQ(p.screen().rowTrimmed(3), "q");
}

TEST_F(ScriptedPlatformTest, ReadLineBackspaceAcrossTheWrap) {
  p.screen().locate(5, 79);
  // The bytes a and b fill columns 79 and 80 and c wraps to row 6. The two Backspaces take back c
  // and then b across the wrap, so Z lands in column 80.
  p.keys("abc").key(8).key(8).keys("Z").key(kKeyEnter);
  EXPECT_EQ(p.readLine(), "aZ");
  EXPECT_EQ(p.screen().rowText(5).substr(78), "aZ");
  EXPECT_EQ(p.screen().rowTrimmed(6), "");
  EXPECT_TRUE(p.screen().wrapPending());

  // Backspace right after a byte in column 80 blanks column 80.
  p.screen().locate(7, 79);
  p.keys("ab").key(8).key(kKeyEnter);
  EXPECT_EQ(p.readLine(), "a");
  EXPECT_EQ(p.screen().rowText(7).substr(78), "a ");
  EXPECT_EQ(p.screen().col(), 80);
}

TEST_F(ScriptedPlatformTest, ReadLineCapsAt255Bytes) {
  // Of the 300 bytes 255 are kept; Backspace leaves 254, and e fits as the 255th.
  p.keys(std::string(300, 'k')).key(8).keys("e").key(kKeyEnter);
  EXPECT_EQ(p.readLine(), std::string(254, 'k') + "e");
}

TEST_F(ScriptedPlatformTest, KeyArrivesAfterLineEnds) {
  // Y has no arrival condition of its own but stands behind X, so it stays hidden until X has been
  // taken.
  p.keyAfterLineEnds('X', 2).key('Y');
  EXPECT_FALSE(p.keyWaiting());
  EXPECT_EQ(p.pollKey(), std::nullopt);
  p.screen().print("one");
  EXPECT_FALSE(p.keyWaiting());
  p.screen().write("two\r\n");
  EXPECT_TRUE(p.keyWaiting());
  EXPECT_TRUE(p.keyWaiting()) << "the key stays waiting";
  EXPECT_EQ(p.pollKey(), 'X');
  EXPECT_EQ(p.pollKey(), 'Y');
  EXPECT_EQ(p.pollKey(), std::nullopt);

  // waitKey takes a late key at once.
  p.keyAfterLineEnds('Z', 1000);
  EXPECT_EQ(p.waitKey(), 'Z');
  EXPECT_FALSE(p.scriptRanOut());
}

TEST_F(ScriptedPlatformTest, ScriptRunningOutEndsTheProgram) {
  p.line("ab");
  EXPECT_EQ(p.keysLeft(), 3u);
  EXPECT_EQ(p.readLine(), "ab");
  try {
    p.waitKey();
    FAIL() << "no ProgramEnd";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_TRUE(p.scriptRanOut());
  p.keys("ab");
  EXPECT_THROW(p.readLine(), ProgramEnd) << "a line without Enter runs out too";
}

TEST_F(ScriptedPlatformTest, RecordsTonesPausesAndKeepsEnvAndDate) {
  p.tone(1000, 2);
  p.bell();
  p.tone(2000, 3);
  EXPECT_EQ(p.tones(), (std::vector<ToneEvent>{{1000, 2}, {0, 0}, {2000, 3}}));
  p.pause(1.0);
  p.pause(0.5);
  EXPECT_EQ(p.pauses(), (std::vector<double>{1.0, 0.5}));

  EXPECT_EQ(p.env("SAMAPI"), std::nullopt);
  p.setEnv("SAMAPI", "C9");
  EXPECT_EQ(p.env("SAMAPI"), "C9");
  p.unsetEnv("SAMAPI");
  EXPECT_EQ(p.env("SAMAPI"), std::nullopt);

  p.setDate({2024, 2, 29});
  EXPECT_EQ(p.today().year, 2024);
  EXPECT_EQ(p.today().month, 2);
  EXPECT_EQ(p.today().day, 29);
  EXPECT_EQ(&p.files(), &files);
}

TEST(TempDir, HoldsFilesAndGoesAway) {
  std::string path;
  {
    TempDir d;
    path = d.path();
    // The explicit length keeps the NUL and the y after it; without it the literal would end at x.
    d.write("a/b/C.TXT", std::string("x\0y", 3));
    EXPECT_EQ(d.read("a/b/C.TXT"), std::string("x\0y", 3));
    EXPECT_TRUE(d.exists("a/b"));
    EXPECT_FALSE(d.exists("nope"));
    d.mkdir("e/f");
    EXPECT_TRUE(d.exists("e/f"));
    EXPECT_THROW(d.read("nope"), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace wp
