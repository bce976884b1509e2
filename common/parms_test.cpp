#include "common/parms.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system/dos_error.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

TEST(Parms, AbsentKeysKeepTheirDefaults) {
  for (const char* text : {"", "; just a comment\r\nNOTHING=HERE\r\n", "\r\n\r\n"}) {
    const ParmsConfig p = parseParms(text);
    EXPECT_EQ(p.wpDir, "");
    EXPECT_EQ(p.wpFileType, "S");
    EXPECT_TRUE(p.smallFormat());
    EXPECT_EQ(p.wpFileSize, 32000);
    EXPECT_EQ(p.boardSign, "");
    EXPECT_EQ(p.hLookupFile, "");
    EXPECT_EQ(p.boardHierAddr, "");
  }
}

TEST(Parms, ReadsEveryKeyUpperCasedAndTrimmed) {
  const ParmsConfig p = parseParms(
      ";zqwpag_dir = c:\\bbs\\wp\\  \r\n"
      "  ;WP_FILE_TYPE=  m\r\n"
      ";WP_File_Size= 20000 \r\n"
      "zq_sign=n0hub\n"
      "H_LOOKUP_FILE=hlookup.dat\r\n"
      "USER_FILE=users.dat\r\n"
      "MSG_FILE=msgs.dat\r\n"
      "MSG_DIR=c:\\msg\\\r\n"
      "ZQ_HIER_ADDR= #nocal.ca.usa.na   ");  // last line: no line end
  EXPECT_EQ(p.wpDir, "C:\\BBS\\WP\\");
  EXPECT_EQ(p.wpFileType, "M");
  EXPECT_FALSE(p.smallFormat());
  EXPECT_EQ(p.wpFileSize, 20000);
  EXPECT_EQ(p.boardSign, "N0HUB");
  EXPECT_EQ(p.hLookupFile, "HLOOKUP.DAT");
  EXPECT_EQ(p.userFile, "USERS.DAT");
  EXPECT_EQ(p.msgFile, "MSGS.DAT");
  EXPECT_EQ(p.msgDir, "C:\\MSG\\");
  EXPECT_EQ(p.boardHierAddr, "#NOCAL.CA.USA.NA");
}

TEST(Parms, KeysArePrefixesTriedInOrder) {
  // MSG_DIRECTORY is taken as MSG_DIR, ZQ_SIGNON as ZQ_SIGN.
  ParmsConfig p = parseParms("MSG_DIRECTORY=X\r\nZQ_SIGNON=W1AW\r\n");
  EXPECT_EQ(p.msgDir, "X");
  EXPECT_EQ(p.boardSign, "W1AW");
  // A later line with the same key replaces the value.
  p = parseParms("ZQ_SIGN=A1A\r\nZQ_SIGN=B2B\r\n");
  EXPECT_EQ(p.boardSign, "B2B");
  // Only blanks are removed before the key: a tab hides it.
  p = parseParms("\tZQ_SIGN=W1AW\r\n\t;ZQWPAG_DIR=D\\\r\n");
  EXPECT_EQ(p.boardSign, "");
  EXPECT_EQ(p.wpDir, "");
  // A key that is not at the start of the line does not match.
  p = parseParms("X ZQ_SIGN=W1AW\r\n");
  EXPECT_EQ(p.boardSign, "");
}

TEST(Parms, ValueAfterFirstEqualsOrWholeLine) {
  ParmsConfig p = parseParms("ZQ_HIER_ADDR=a=b\r\n");
  EXPECT_EQ(p.boardHierAddr, "A=B");
  // Without "=", the value is the line itself, key included.
  p = parseParms("  zq_sign w1aw\r\n");
  EXPECT_EQ(p.boardSign, "ZQ_SIGN W1AW");
  p = parseParms(";WP_FILE_TYPE S\r\n");
  EXPECT_EQ(p.wpFileType, ";");
  EXPECT_FALSE(p.smallFormat());
}

TEST(Parms, FileTypeSelectsTheFormat) {
  struct Case {
    const char* line;
    const char* type;
    bool small;
  } cases[] = {
      {";WP_FILE_TYPE=S", "S", true},
      {";WP_FILE_TYPE=small", "S", true},
      {";WP_FILE_TYPE=   s", "S", true},
      {";WP_FILE_TYPE=", "", false},
      {";WP_FILE_TYPE=   ", "", false},
      {";WP_FILE_TYPE=L", "L", false},
      {";WP_FILE_TYPE=MASTER", "M", false},
      {";WP_FILE_TYPE=\tS", "\t", false},
  };
  for (const Case& c : cases) {
    const ParmsConfig p = parseParms(std::string(c.line) + "\r\n");
    EXPECT_EQ(p.wpFileType, c.type) << c.line;
    EXPECT_EQ(p.smallFormat(), c.small) << c.line;
  }
}

TEST(Parms, FileSizeReadRoundedAndBounded) {
  struct Case {
    const char* text;
    int bounded;
    int unbounded;
  } cases[] = {
      {";WP_FILE_SIZE=0\r\n", 32000, 0},
      {"", 32000, 32000},
      {";WP_FILE_SIZE=ABC\r\n", 32000, 0},
      {";WP_FILE_SIZE=\r\n", 32000, 0},
      {";WP_FILE_SIZE=-5\r\n", -5, -5},
      {";WP_FILE_SIZE=  12000  \r\n", 12000, 12000},
      {";WP_FILE_SIZE=12000K\r\n", 12000, 12000},
      {";WP_FILE_SIZE=32000\r\n", 32000, 32000},
      {";WP_FILE_SIZE=32001\r\n", 32000, 32001},
      {";WP_FILE_SIZE=100.5\r\n", 100, 100},
      {";WP_FILE_SIZE=101.5\r\n", 102, 102},
      {";WP_FILE_SIZE=0.4\r\n", 32000, 0},
      // Beyond the signed 16-bit range: held at its nearest end.
      {";WP_FILE_SIZE=40000\r\n", 32000, 32767},
      {";WP_FILE_SIZE=99999999999999999999999\r\n", 32000, 32767},
      {";WP_FILE_SIZE=-40000\r\n", -32768, -32768},
      {";WP_FILE_SIZE=-32768\r\n", -32768, -32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseParms(c.text).wpFileSize, c.bounded) << c.text;
    EXPECT_EQ(parseParms(c.text, false).wpFileSize, c.unbounded) << c.text;
  }
}

TEST(Parms, ValueKeepsSixtyCharactersCountedBeforeTrimming) {
  const std::string seventy(70, 'A');
  ParmsConfig p = parseParms("ZQ_HIER_ADDR=" + seventy + "\r\n");
  EXPECT_EQ(p.boardHierAddr, std::string(60, 'A'));
  // Five blanks after "=" use up five of the sixty.
  p = parseParms("ZQ_HIER_ADDR=     " + seventy + "\r\n");
  EXPECT_EQ(p.boardHierAddr, std::string(55, 'A'));
  // Without "=", the line itself is cut at sixty.
  p = parseParms("ZQ_SIGN " + seventy + "\r\n");
  EXPECT_EQ(p.boardSign, "ZQ_SIGN " + std::string(52, 'A'));
  // The sixty are counted after the leading blanks of the line are gone.
  p = parseParms("     ZQ_SIGN " + seventy + "\r\n");
  EXPECT_EQ(p.boardSign, "ZQ_SIGN " + std::string(52, 'A'));
}

TEST(Parms, SixthPlainKeyLineStopsTheReading) {
  const std::string sixDifferent =
      "ZQ_SIGN=N0HUB\r\nH_LOOKUP_FILE=H.DAT\r\nUSER_FILE=U\r\nMSG_FILE=M\r\nMSG_DIR=D\r\nZQ_HIER_ADDR=#NC\r\n";
  ParmsConfig p = parseParms(sixDifferent + ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=L\r\n");
  EXPECT_EQ(p.boardHierAddr, "#NC");
  EXPECT_EQ(p.wpDir, "");
  EXPECT_EQ(p.wpFileType, "S");

  std::string sixSame;
  for (int i = 0; i < 6; ++i) sixSame += "ZQ_SIGN=S" + std::to_string(i) + "\r\n";
  p = parseParms(sixSame + "ZQ_SIGN=LATE\r\n;ZQWPAG_DIR=WP\\\r\n");
  EXPECT_EQ(p.boardSign, "S5");
  EXPECT_EQ(p.wpDir, "");

  // Semicolon keys and unknown lines never count: five plain keys among
  // them still let the last line be read.
  p = parseParms(
      ";ZQWPAG_DIR=A\\\r\n;WP_FILE_TYPE=L\r\n;WP_FILE_SIZE=1\r\nJUNK\r\n"
      "ZQ_SIGN=1\r\nZQ_SIGN=2\r\nZQ_SIGN=3\r\nZQ_SIGN=4\r\nZQ_SIGN=5\r\n;ZQWPAG_DIR=B\\\r\n");
  EXPECT_EQ(p.wpDir, "B\\");
}

TEST(Parms, LineEndsAtLfAndDropsTheCrBeforeIt) {
  // LF alone ends a line; a CR inside a line is kept; no blank removal
  // touches a CR.
  ParmsConfig p = parseParms("ZQ_SIGN=A1A\nZQ_HIER_ADDR=X\rY\r\n");
  EXPECT_EQ(p.boardSign, "A1A");
  EXPECT_EQ(p.boardHierAddr, "X\rY");
}

TEST(Parms, LoadReadsTheBoardDirectoryFile) {
  TempDir dir;
  Files files(dir.path());
  try {
    loadParms(files);
    ADD_FAILURE() << "a missing PARMS.ZQ must fail";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
  dir.write("PARMS.ZQ", ";ZQWPAG_DIR=wp\\\r\nZQ_SIGN=n0hub\r\n");
  const ParmsConfig p = loadParms(files);
  EXPECT_EQ(p.wpDir, "WP\\");
  EXPECT_EQ(p.boardSign, "N0HUB");
}

}  // namespace
}  // namespace wp
