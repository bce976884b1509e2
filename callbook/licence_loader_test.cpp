#include "callbook/licence_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "callbook/hd_dat_line.h"
#include "platform/system/dos_error.h"
#include "testing/licence_data_generator.h"
#include "testing/temp_dir.h"
#include "testing/zip_archive.h"

namespace wp {
namespace {

std::string enLine(const std::string& call, const std::string& first, const std::string& city,
                   const std::string& state = "IL", const std::string& zip = "62701",
                   const std::string& type = "L") {
  return enDatLine({.callsign = call, .entityType = type, .first = first, .city = city, .state = state, .zip = zip});
}

std::string nameOf(const CallbookTable& t, const std::string& call) {
  const auto e = t.find(call);
  return e ? std::string(e->name) : "<none>";
}

TEST(PlainEntityFiles, LaterLinesAndLaterFilesWinButContactsNeverOverrideTheLicensee) {
  TempDir dir;
  dir.write("EN.dat", enLine("K1AAA", "FIRST", "A") + "\n" +    //
                          enLine("K1BBB", "BOB", "B") + "\r\n" +  //
                          enLine("K1AAA", "SECOND", "A") + "\n" +  // a later line wins
                          enLine("K1CCC", "CAROL", "C") + "\n" +
                          enLine("K1CCC", "AGENT", "C", "IL", "1", "CE") + "\n" +  // contact
                          enLine("K1DDD", "CONTACT", "D", "IL", "1", "CL") + "\n" +
                          enLine("K1DDD", "DAVE", "D") + "\n" +  // licensee over contact
                          "\n" + enLine("", "NOBODY", "X") + "\n" + "EN|9|||K1EEE");
  dir.write("update.dat", enLine("K1BBB", "ROBERT", "B") + "\r\n" +
                              enLine("k1fff", "frank", "f") + "\r\n");
  LoadReport report;
  const CallbookTable t = loadCallbook({dir.file("EN.dat"), dir.file("update.dat")}, &report);
  EXPECT_EQ(nameOf(t, "K1AAA"), "SECOND");
  EXPECT_EQ(nameOf(t, "K1BBB"), "ROBERT");  // the update file overrides the full file
  EXPECT_EQ(nameOf(t, "K1CCC"), "CAROL");
  EXPECT_EQ(nameOf(t, "K1DDD"), "DAVE");
  EXPECT_EQ(nameOf(t, "K1EEE"), "");  // a last line without line end and few fields
  EXPECT_EQ(nameOf(t, "K1FFF"), "FRANK");
  EXPECT_EQ(nameOf(t, "k1fff"), "FRANK");
  EXPECT_EQ(nameOf(t, "K1ZZZ"), "<none>");
  EXPECT_EQ(t.size(), 6u);
  EXPECT_EQ(report.lines, 12u);
  EXPECT_EQ(report.entries, 10u);
}

std::string callOf(int i) {
  const int j = i % 120;  // each call sign comes back two or three times
  return "W" + std::to_string(j % 10) + std::string(1, char('A' + j % 26)) +
         std::string(1, char('A' + j / 26));
}

// Chunks and workers split the file anywhere, inside lines, inside a CR LF,
// on a line end: the table must come out as from one reader of the whole,
// the same lines winning.
TEST(PlainEntityFiles, SplittingTheFileAnywhereGivesTheSameTable) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 300; ++i) {
    const std::string call = callOf(i);
    content += enLine(call, "N" + std::to_string(i), "CITY" + std::to_string(i % 7), "TX",
                      std::to_string(10000 + i) + "1234", i % 7 == 0 ? "CL" : "L");
    content += i % 3 == 0 ? "\r\n" : "\n";
    if (i % 17 == 0) content += "\n";
  }
  content += enLine("W9END", "LAST", "ENDING");  // no line end
  dir.write("EN.dat", content);

  const CallbookTable whole =
      loadCallbook({dir.file("EN.dat")}, nullptr, {.threads = 1, .chunkBytes = 1 << 20});
  ASSERT_EQ(whole.size(), 121u);
  EXPECT_EQ(whole.find(callOf(12))->name, "N132");  // lines 12 L, 132 L, 252 contact
  EXPECT_EQ(whole.find(callOf(7))->name, "N247");   // lines 7 contact, 127 L, 247 L
  struct Split {
    unsigned threads;
    std::size_t chunk;
  };
  for (const Split s : {Split{1, 1}, Split{3, 7}, Split{7, 64}, Split{16, 500}, Split{4, 97}}) {
    SCOPED_TRACE("threads " + std::to_string(s.threads) + " chunk " + std::to_string(s.chunk));
    LoadReport report;
    const CallbookTable split = loadCallbook({dir.file("EN.dat")}, &report,
                                             {.threads = s.threads, .chunkBytes = s.chunk});
    EXPECT_EQ(split.size(), whole.size());
    EXPECT_EQ(report.lines, 300u + 18u + 1u);
    for (int i = 0; i < 120; ++i) {
      const std::string call = callOf(i);
      const auto a = whole.find(call);
      const auto b = split.find(call);
      ASSERT_TRUE(a && b) << call;
      EXPECT_EQ(a->name, b->name) << call;
      EXPECT_EQ(a->city, b->city) << call;
      EXPECT_EQ(a->zip, b->zip) << call;
    }
    ASSERT_TRUE(split.find("W9END"));
    EXPECT_EQ(split.find("W9END")->city, "ENDING");
  }
}

TEST(PlainEntityFiles, MissingFileIsErrorFiftyThree) {
  TempDir dir;
  dir.write("EN.dat", enLine("K1AAA", "A", "B"));
  try {
    loadCallbook({dir.file("EN.dat"), dir.file("missing.dat")});
    FAIL() << "a missing file loaded";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
}

// --- The licence data as published: archives with EN.dat and HD.dat -------

// An entity line of licence `id` and its header line.
std::string en(int id, const std::string& call, const std::string& first,
               const std::string& type = "L") {
  return enDatLine({.id = static_cast<std::uint64_t>(id), .callsign = call, .entityType = type, .first = first,
                    .city = "CITY" + std::to_string(id)});
}
std::string hd(int id, const std::string& call, const std::string& status,
               const std::string& lastAction) {
  return hdDatLine({.id = static_cast<std::uint64_t>(id), .callsign = call, .status = status,
                    .grantDate = "01/01/2015", .expiryDate = "01/01/2025", .lastAction = lastAction});
}
std::string lines(const std::vector<std::string>& ls, const char* end) {
  std::string out;
  for (const std::string& l : ls) out += l + end;
  return out;
}

std::string answer(const CallbookTable& t, const std::string& call) {
  const auto e = t.find(call);
  return e ? std::string(e->name) : "<none>";
}

// The weekly complete archive (CR LF, the short names, other tables beside)
// and two daily ones (LF, the older PUBACC_ names in a folder): one given
// before it on the command line, one after it.
struct PublishedData {
  TempDir dir;
  PublishedData() {
    writeZipArchive(dir.file("l_amat.zip"),
                    {{"AM.dat", "AM|1|||K1ACT|x\r\n"},
                     {"EN.dat", lines({en(1, "K1ACT", "ACTIVE"),
                                       en(1, "K1ACT", "CONTACT", "CL"),  // a contact after it
                                       en(10, "K1TWO", "OLDTWO"),        // expired ...
                                       en(11, "K1TWO", "NEWTWO"),        // ... then granted again
                                       en(13, "K1TWX", "ACTTWX"),
                                       en(12, "K1TWX", "EXPTWX"),  // expired, newer date, later line
                                       en(20, "K1EXP", "EXPIRED"),
                                       en(30, "K1CAN", "CANCEL"),
                                       en(40, "K1UPD", "BEFORE"),
                                       en(50, "K1SAT", "SATNEW"),
                                       en(60, "K1TIE", "WEEKTIE"),
                                       en(70, "K1ORF", "NOHEADER"),
                                       en(14, "K1DUP", "DOUBT")},
                                      "\r\n")},
                     {"HD.dat", lines({hd(1, "K1ACT", "A", "03/01/2020"),
                                       hd(10, "K1TWO", "E", "02/01/2010"),
                                       hd(11, "K1TWO", "A", "03/01/2020"),
                                       hd(12, "K1TWX", "E", "05/05/2021"),
                                       hd(13, "K1TWX", "A", "01/01/2019"),
                                       hd(20, "K1EXP", "E", "03/01/2020"),
                                       hd(30, "K1CAN", "A", "03/01/2020"),
                                       hd(40, "K1UPD", "A", "03/01/2020"),
                                       hd(50, "K1SAT", "A", "12/06/2026"),
                                       hd(60, "K1TIE", "A", "12/07/2026"),
                                       hd(14, "K1DUP", "A", "03/01/2020"),  // two headers,
                                       hd(14, "K1DUP", "C", "03/01/2020")},  // one date
                                      "\r\n")}});
    // Monday's: K1CAN cancelled, K1UPD changed, both after the weekly file.
    writeZipArchive(dir.file("l_am_mon.zip"),
                    {{"data/PUBACC_HD.dat", lines({hd(30, "K1CAN", "C", "12/14/2026"),
                                                   hd(40, "K1UPD", "A", "12/14/2026"),
                                                   hd(60, "K1TIE", "A", "12/07/2026")},
                                                  "\n")},
                     {"data/PUBACC_EN.dat", lines({en(30, "K1CAN", "CANCEL"),
                                                   en(40, "K1UPD", "AFTER"),
                                                   en(60, "K1TIE", "DAYTIE")},
                                                  "\n")}});
    // Last Saturday's, from before the weekly file: older than it.
    writeZipArchive(dir.file("l_am_sat.zip"),
                    {{"EN.dat", en(50, "K1SAT", "SATOLD") + "\n"},
                     {"HD.dat", hd(50, "K1SAT", "A", "12/05/2026") + "\n"}});
  }
  std::string file(const char* name) const { return dir.file(name); }
};

TEST(PublishedArchives, OnlyLicencesInForceAnswerAndTheNewestCopyWinsInAnyOrder) {
  PublishedData data;
  const std::vector<std::string> files{data.file("l_am_mon.zip"), data.file("l_amat.zip"),
                                       data.file("l_am_sat.zip")};
  std::vector<std::size_t> order{0, 1, 2};
  do {
    std::vector<std::string> given;
    for (std::size_t i : order) given.push_back(files[i]);
    const bool dailyAfterWeekly =
        std::find(order.begin(), order.end(), 0) > std::find(order.begin(), order.end(), 1);
    for (const LoadOptions options : {LoadOptions{}, LoadOptions{.threads = 3, .chunkBytes = 5}}) {
      SCOPED_TRACE(given[0] + " " + given[1] + " " + given[2] + " chunk " +
                   std::to_string(options.chunkBytes));
      LoadReport report;
      std::vector<std::string> names;
      const CallbookTable t = loadCallbook(given, &report, options, &names);
      EXPECT_EQ(names, given);
      const struct {
        const char* call;
        std::string name;
      } cases[] = {
          {"K1ACT", "ACTIVE"},   // the licensee, not the contact after it
          {"K1TWO", "NEWTWO"},   // of two licences the active one ...
          {"K1TWX", "ACTTWX"},   // ... even when the expired one is newer and later
          {"K1EXP", "<none>"},   // expired only
          {"K1CAN", "<none>"},   // cancelled by the daily file, whatever the order
          {"K1UPD", "AFTER"},    // changed by the daily file, whatever the order
          {"K1SAT", "SATNEW"},   // an older daily file changes nothing
          {"K1ORF", "<none>"},   // an entity line without a header
          {"K1DUP", "<none>"},   // in doubt (one file, one date, A and C): not in force
          // The same last action date in two files: the later file given wins.
          {"K1TIE", dailyAfterWeekly ? "DAYTIE" : "WEEKTIE"},
      };
      for (const auto& c : cases) EXPECT_EQ(answer(t, c.call), c.name) << c.call;
      EXPECT_EQ(t.size(), 6u);
      EXPECT_EQ(report.notActive, 5u);  // 10, 12, 14, 20 and 30 (cancelled on Monday)
      EXPECT_EQ(report.licences, 11u);
      EXPECT_EQ(report.lines, 13u + 3u + 1u);
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(PublishedArchives, DirectoriesArchivesWithoutHeadersAndPlainFiles) {
  PublishedData data;
  // A directory: its archives and its unpacked pair, nothing else.
  data.dir.write("dl/README.txt", "not licence data\n");
  data.dir.write("dl/AM.dat", "AM|1|||K1ACT\n");
  data.dir.mkdir("dl/old.zip");  // a directory, not an archive
  std::filesystem::copy_file(data.file("l_amat.zip"), data.file("dl/l_amat.zip"));
  std::filesystem::copy_file(data.file("l_am_mon.zip"), data.file("dl/L_AM_MON.ZIP"));
  data.dir.write("dl/pubacc_en.dat", en(80, "K1DIR", "UNPACKED") + "\r\n" + en(81, "K1DEX", "GONE") + "\r\n");
  data.dir.write("dl/hd.dat", hd(80, "K1DIR", "A", "01/01/2026") + "\r\n" +
                                  hd(81, "K1DEX", "T", "01/01/2026") + "\r\n");
  std::vector<std::string> names;
  const CallbookTable t = loadCallbook({data.file("dl")}, nullptr, {}, &names);
  // In the byte order of the names; the unpacked pair where its first name is.
  EXPECT_EQ(names, (std::vector<std::string>{data.file("dl/L_AM_MON.ZIP"),
                                             data.file("dl/pubacc_en.dat") + " + hd.dat",
                                             data.file("dl/l_amat.zip")}));
  EXPECT_EQ(answer(t, "K1UPD"), "AFTER");
  EXPECT_EQ(answer(t, "K1CAN"), "<none>");
  EXPECT_EQ(answer(t, "K1DIR"), "UNPACKED");
  EXPECT_EQ(answer(t, "K1DEX"), "<none>");

  // An archive without HD.dat is read like a plain EN.dat: every line, the
  // later one winning. A plain file's line for a licence that a header
  // knows does not answer: the header's own file does.
  writeZipArchive(data.file("en_only.zip"),
                  {{"EN.dat", lines({en(90, "K1NOH", "FIRST"), en(91, "K1NOH", "SECOND")}, "\n")}});
  data.dir.write("plain.dat", en(92, "K1PLN", "PLAIN") + "\n" + en(40, "K1UPD", "PLAINUPD") + "\n");
  const CallbookTable mixed =
      loadCallbook({data.file("l_amat.zip"), data.file("en_only.zip"), data.file("plain.dat")});
  EXPECT_EQ(answer(mixed, "K1NOH"), "SECOND");
  EXPECT_EQ(answer(mixed, "K1PLN"), "PLAIN");
  EXPECT_EQ(answer(mixed, "K1UPD"), "BEFORE");
  EXPECT_EQ(answer(mixed, "K1EXP"), "<none>");
}

TEST(PublishedArchives, DamagedOrWrongFilesFailNamingTheFile) {
  PublishedData data;
  std::ifstream in(data.file("l_amat.zip"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A member stored, not deflated: a changed byte is caught by its checksum.
  writeZipArchive(data.file("stored.zip"), {{"EN.dat", en(1, "K1ACT", "ACTIVE") + "\n"}}, false);
  {
    std::string stored = data.dir.read("stored.zip");
    const std::size_t at = stored.find("K1ACT");
    ASSERT_NE(at, std::string::npos);
    stored[at] = 'X';
    data.dir.write("stored-damaged.zip", stored);
  }
  std::string flipped = whole;
  for (std::size_t i = 80; i < 120; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0xA5);
  data.dir.write("damaged.zip", flipped);
  data.dir.write("truncated.zip", whole.substr(0, whole.size() / 2));
  data.dir.write("cut-at-the-end.zip", whole.substr(0, whole.size() - 10));
  data.dir.write("text.zip", "EN|1|||K1ACT|L\n");
  writeZipArchive(data.file("other.zip"), {{"AM.dat", "AM|1\n"}});
  data.dir.write("HD.dat", hd(1, "K1ACT", "A", "03/01/2020") + "\n");
  data.dir.mkdir("empty");
  // Files that are neither an archive nor licence data.
  data.dir.write("passwd", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n");
  data.dir.write("nothing.dat", "");
  // A line longer than any licence line (64 KiB), with or without its line
  // end, plain or in an archive: damaged data.
  const std::string longLine = en(5, "K1LNG", "LONG") + std::string(64 * 1024, 'x');
  data.dir.write("long.dat", en(4, "K1SHO", "SHORT") + "\n" + longLine + "\n" + en(6, "K1AFT", "AFTER") + "\n");
  data.dir.write("long-unended.dat", en(4, "K1SHO", "SHORT") + "\n" + longLine);
  writeZipArchive(data.file("long.zip"), {{"HD.dat", hd(5, "K1LNG", "A", "03/01/2020") + "\n"},
                                          {"EN.dat", longLine + "\r\n"}});

  const struct {
    const char* file;
    int number;
    const char* says;
  } cases[] = {
      {"damaged.zip", err::kDeviceIoError, "damaged archive"},
      {"stored-damaged.zip", err::kDeviceIoError, "damaged archive"},
      {"truncated.zip", err::kDeviceIoError, "cut short"},
      {"cut-at-the-end.zip", err::kDeviceIoError, "cut short"},
      {"text.zip", err::kDeviceIoError, "not a ZIP archive"},
      {"other.zip", err::kFileNotFound, "holds no EN.dat and no HD.dat"},
      {"HD.dat", err::kBadFileMode, "licence header file"},
      {"empty", err::kFileNotFound, "holds no licence archive"},
      {"missing.zip", err::kFileNotFound, "No such file or directory"},
      {"passwd", err::kBadFileMode, "no licence data"},
      {"nothing.dat", err::kBadFileMode, "no licence data"},
      {"long.dat", err::kDeviceIoError, "damaged data: a line of more than 65536 bytes"},
      {"long-unended.dat", err::kDeviceIoError, "damaged data: a line of more than 65536 bytes"},
      {"long.zip", err::kDeviceIoError, "long.zip (EN.dat): damaged data: a line of more than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      loadCallbook({data.file("l_amat.zip"), data.file(c.file)}, nullptr, {.threads = 2, .chunkBytes = 4096});
      ADD_FAILURE() << "loaded";
    } catch (const DosError& e) {
      EXPECT_EQ(e.number(), c.number) << e.what();
      EXPECT_NE(std::string(e.what()).find(data.file(c.file)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// Call signs whose winning line keeps changing size: a winner that does not
// fit its loser's room is placed anew, and once most of the table's blocks
// are dead room they are packed afresh, many times over in this file. Every
// call sign still answers from its last line, beside those never replaced.
TEST(PlainEntityFiles, EntriesReplacedOverAndOverKeepTheirLastLine) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += enLine("K2S" + std::to_string(i), "STAY" + std::to_string(i), "C") + "\n";
  const std::string names[] = {"A", "BARTHOLOMEWJR", "BO"};
  for (int round = 0; round < 60000; ++round)
    for (int k = 0; k < 5; ++k)
      text += enLine("K1R" + std::to_string(k), names[(round + k) % 3], "CITY" + std::to_string(round % 97)) + "\n";
  dir.write("EN.dat", text);
  const CallbookTable t = loadCallbook({dir.file("EN.dat")});
  ASSERT_EQ(t.size(), 2005u);
  for (int k = 0; k < 5; ++k) {
    const auto e = t.find("K1R" + std::to_string(k));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, names[(59999 + k) % 3].substr(0, kMaxNameLength));
    EXPECT_EQ(e->city, "CITY" + std::to_string(59999 % 97));
  }
  for (int i = 0; i < 2000; i += 7) EXPECT_EQ(answer(t, "K2S" + std::to_string(i)), "STAY" + std::to_string(i));
}

// The bound is on lines, not on what is read at a time: a line just at it
// loads, whatever the chunks.
TEST(PlainEntityFiles, ALineAtTheBoundLoads) {
  TempDir dir;
  std::string line = enLine("K1BND", "BOUND", "EDGE");
  line += std::string(64 * 1024 - line.size() - 1, 'x') + "\r";  // 65536 bytes with its CR
  dir.write("EN.dat", line + "\n" + enLine("K1NXT", "NEXT", "C"));
  for (const std::size_t chunk : {std::size_t{1000}, std::size_t{256} << 10}) {
    const CallbookTable t = loadCallbook({dir.file("EN.dat")}, nullptr, {.threads = 2, .chunkBytes = chunk});
    EXPECT_EQ(answer(t, "K1BND"), "BOUND");
    EXPECT_EQ(answer(t, "K1NXT"), "NEXT");
  }
}

TEST(HdDatLine, StatusDateAndIdentifier) {
  const struct {
    std::string line;
    bool kept;
    std::uint32_t id;
    bool active;
    std::uint16_t day;
  } cases[] = {
      {hd(1234567, "N0CALL", "A", "05/01/2018"), true, 1234567, true, licenceDay("05/01/2018")},
      {hd(7, "N0CALL", "E", "05/01/2018") + "\r", true, 7, false, licenceDay("05/01/2018")},
      {hd(7, "N0CALL", "C", ""), true, 7, false, 0},
      {hd(7, "N0CALL", " a ", "13/01/2018"), true, 7, true, 0},  // no such month
      {"HD|8|||K1X|A|HA", true, 8, true, 0},                      // an older, short layout
      {"HD||||K1X|A", false, 0, false, 0},
      {"HD|12x|||K1X|A", false, 0, false, 0},
      {"HD|4294967296|||K1X|A", false, 0, false, 0},  // beyond 32 bits
      {"", false, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    HdDatHeader h;
    ASSERT_EQ(readHdDatLine(c.line, h), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(h.id, c.id);
    EXPECT_EQ(h.active, c.active);
    EXPECT_EQ(h.lastAction, c.day);
  }
  // Day numbers grow with the date across months, years and leap days.
  EXPECT_EQ(licenceDay("01/01/1970"), 1);
  EXPECT_EQ(licenceDay("02/29/2024") + 1, licenceDay("03/01/2024"));
  EXPECT_EQ(licenceDay("12/31/2026") + 1, licenceDay("01/01/2027"));
  EXPECT_EQ(licenceDay("06/15/1950"), 1);
  EXPECT_EQ(licenceDay("01/01/2200"), 65535);
  EXPECT_EQ(licenceDay("1/1/2020"), 0);
}

}  // namespace
}  // namespace wp
