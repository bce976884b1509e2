// The rule that lets one more connection into a multiplex service.
#include "platform/multiplex/multiplex_connections.h"

#include <gtest/gtest.h>

#include <vector>

namespace wp {
namespace {

struct Held {
  pid_t client;
  bool answering;
};

// Fills a table in the order of `held`, so that position and age agree, then asks victimFor about
// a newcomer that is itself not added.
TEST(MultiplexConnections, TheOldestWaitingMakesRoomNeverTheNewcomer) {
  struct Case {
    const char* what;
    std::size_t maxConnections, maxPerClient;
    std::vector<Held> held;  // in the order they came
    pid_t newcomer;
    std::optional<std::size_t> victim;  // index into held
  };
  // In the second case client 10 waits at 0, 2 and 3: three against a share of 2, so index 0 goes
  // although the table holds 4 of 8. In the third its two answered connections are left out, and
  // one waiting is below 2, so nothing is closed.
  const Case cases[] = {
      {"room for all", 4, 2, {{10, false}, {11, false}}, 12, std::nullopt},
      {"the client's share is full: its oldest waiting one", 8, 2,
       {{10, false}, {11, false}, {10, false}, {10, false}}, 10, 0},
      {"answered connections do not count against the share", 8, 2,
       {{10, true}, {10, true}, {10, false}}, 10, std::nullopt},
      {"the share of another client is none of the newcomer's business", 8, 2,
       {{10, false}, {10, false}}, 11, std::nullopt},
      {"the table is full: the oldest waiting one of anyone", 3, 8,
       {{10, true}, {11, false}, {12, false}}, 13, 1},
      {"the table is full of answers: the oldest of all", 2, 8, {{10, true}, {11, true}}, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiplexConnections table(c.maxConnections, c.maxPerClient);
    for (std::size_t i = 0; i < c.held.size(); ++i) {
      MultiplexConnection conn;
      // The descriptor is only a label for the position in `held`; the table makes no system call
      // on it.
      conn.fd = static_cast<int>(100 + i);
      conn.client = c.held[i].client;
      conn.answering = c.held[i].answering;
      table.add(conn);
    }
    const std::optional<std::size_t> victim = table.victimFor(c.newcomer);
    // Must stop the test on a mismatch, since c.victim is dereferenced below.
    ASSERT_EQ(victim.has_value(), c.victim.has_value());
    if (victim) {
      EXPECT_EQ(table[*victim].fd, static_cast<int>(100 + *c.victim));
    }
  }
}

// Descriptors 1 to 4 get serials 1 to 4. After remove(0) the table holds 4, 2, 3: going by index
// would name 4, going by serial names 2, and 3 once 2 is answering.
TEST(MultiplexConnections, RemovalKeepsTheOrderOfAcceptance) {
  MultiplexConnections table(8, 8);
  for (int fd : {1, 2, 3, 4}) {
    MultiplexConnection conn;
    conn.fd = fd;
    table.add(conn);
  }
  table.remove(0);  // the last one takes its index; its age stays its own
  ASSERT_TRUE(table.oldestWaiting());
  EXPECT_EQ(table[*table.oldestWaiting()].fd, 2);
  table[*table.oldestWaiting()].answering = true;
  EXPECT_EQ(table[*table.oldestWaiting()].fd, 3);
}

}  // namespace
}  // namespace wp
