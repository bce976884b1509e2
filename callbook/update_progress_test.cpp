// What callbookd-update shows: on a terminal a bar per download and nothing
// for a file that has not changed; otherwise lines only.
#include "callbook/update_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace wp {
namespace {

std::string shown(bool terminal) {
  std::FILE* out = std::tmpfile();
  UpdateProgress progress(out, terminal);
  progress.quietLine("l_am_sun.zip: not changed at https://x/daily/l_am_sun.zip");
  progress.downloadBegins("l_amat.zip");
  progress.downloadGoesOn(1536, 3072);
  progress.downloadEnds();
  progress.line("l_amat.zip: 3.0 KiB fetched");
  std::rewind(out);
  std::string text;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  std::fclose(out);
  return text;
}

TEST(UpdateProgress, ABarOnATerminalAndLinesOtherwise) {
  // The rate depends on the clock; the rest is fixed.
  const std::string terminal = shown(true);
  const std::string bar = "\r\033[Kl_amat.zip     [############            ] 1.5 KiB of 3.0 KiB  ";
  EXPECT_EQ(terminal.substr(0, bar.size()), bar) << terminal;
  const std::string tail = "/s\ncallbookd-update: l_amat.zip: 3.0 KiB fetched\n";
  ASSERT_GT(terminal.size(), tail.size());
  EXPECT_EQ(terminal.substr(terminal.size() - tail.size()), tail) << terminal;
  EXPECT_EQ(terminal.find("not changed"), std::string::npos) << terminal;
  EXPECT_EQ(shown(false),
            "callbookd-update: l_am_sun.zip: not changed at https://x/daily/l_am_sun.zip\n"
            "callbookd-update: l_amat.zip: 3.0 KiB fetched\n");
  EXPECT_EQ(sizeText(512), "512 B");
  EXPECT_EQ(sizeText(150 << 20), "150.0 MiB");
}

}  // namespace
}  // namespace wp
