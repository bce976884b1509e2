// The note a serving callbookd leaves beside its socket: read back as
// written, refused when it is no note, and which directories it reads.
#include "callbook/service_note.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(ServiceNote, ReadBackAsWrittenAndRefusedWhenItIsNone) {
  const ServiceNote note{4242, "callbookd.service", {"/home/u/.local/share/callbookd", "/srv/uls/l_amat.zip"}};
  const std::optional<ServiceNote> back = parseServiceNote(serviceNoteText(note));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pid, 4242);
  EXPECT_EQ(back->unit, "callbookd.service");
  EXPECT_EQ(back->paths, note.paths);
  EXPECT_EQ(parseServiceNote("77\n-\n/d\n")->unit, "");
  for (const char* none : {"", "4242\n", "4242\n-\n/d", "x42\n-\n", "1\n-\n/d\n", "0\n-\n", "9999999999\n-\n"})
    EXPECT_FALSE(parseServiceNote(none)) << none;
  EXPECT_EQ(serviceNotePath("/run/user/1000/int2f/5B.sock"), "/run/user/1000/int2f/5B.pid");
}

TEST(ServiceNote, ReadsTheDirectoryItselfOrAFileInIt) {
  const ServiceNote note{4242, "", {"/srv/uls", "/data/l_amat.zip", "/other/sub/l_am_mon.zip"}};
  EXPECT_TRUE(readsDirectory(note, "/srv/uls"));
  EXPECT_TRUE(readsDirectory(note, "/data"));
  // A path in the directory may be a file of it: a reload too many costs
  // the service nothing it would miss.
  EXPECT_TRUE(readsDirectory(note, "/srv"));
  EXPECT_FALSE(readsDirectory(note, "/srv/ul"));
  EXPECT_FALSE(readsDirectory(note, "/other"));
  EXPECT_FALSE(readsDirectory(note, "/dat"));
}

}  // namespace
}  // namespace wp
