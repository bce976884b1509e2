// The exchange's runs of the built varnel, as a script or the board
// software starts them: inputs on standard input of any size and shape
// (refused or passed over in bounded memory, the board untouched), and
// the exit statuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/file_tree.h"
#include "tests/cli/cli_support.h"

namespace wp::cli_test {
namespace {

constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kMiB = 1ull << 20;

// A FIFO may take only part of the bytes, so the rest is offered again until none is left. The
// function returns void because ASSERT_GT needs that.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// `repeat` times `piece`, written as a stream into a FIFO on varnel's
// standard input (never stored anywhere).
struct StreamedRun {
  // Stays -1 when the child gives no exit status within the wait.
  int status = -1;
  std::string out, err;
  std::uint64_t peakBytes = 0;
};
StreamedRun mergeFromStream(const std::string& board, const TempDir& scratch,
                            const std::vector<std::pair<std::string, std::uint64_t>>& pieces) {
  const std::string fifo = scratch.file("in.fifo");
  ::mkfifo(fifo.c_str(), 0600);
  // Open for reading and writing: no wait for the other end, and the child's
  // reading end finds a writer at once.
  const int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  StreamedRun run;
  {
    // The parent's descriptor is close-on-exec, so the child inherits no writing end; with one of
    // its own it would never meet the end of its input.
    ChildProcess child(VARNEL, {"-C", board, "--merge-updates", "-"}, {}, scratch.file("err.txt"),
                       scratch.file("out.txt"), fifo);
    for (const auto& [piece, times] : pieces) {
      // The block is built of whole pieces and must not start from an empty one, or this loop
      // would not end. For the 46-byte line it holds 1425 pieces, 65550 bytes, and the last write
      // is cut to what is left, again whole pieces.
      std::string block;
      while (block.size() < 64 * 1024) block += piece;
      std::uint64_t left = piece.size() * times;
      while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size() - block.size() % piece.size()));
        writeAll(fd, std::string_view(block).substr(0, n));
        left -= n;
      }
    }
    // Read before the close: while this end is open the child sees no end of input and goes on
    // waiting for more.
    run.peakBytes = child.peakResidentBytes();
    ::close(fd);
    // The wait must follow the close, which is what lets the child reach the end of its input and
    // finish.
    run.status = child.wait(300000).value_or(-1);
  }
  run.out = slurp(scratch.file("out.txt"));
  run.err = slurp(scratch.file("err.txt"));
  return run;
}

TEST(ExchangeCli, HugeAndBrokenInputsAreRefusedOrPassedOverInBoundedMemoryTheBoardUntouched) {
  TempDir dir;
  const std::string board = copyDemo(dir, "board");
  const auto tree = fileTree(board);
  std::string garbage("\x01\x00\xff R: On\x00 261230 \xfe", 17);
  const std::string said = "Hello, this is one line said again and again\r\n";
  // A lone CR ends a line too, so the 1000 garbage pieces count as 1000 lines. With 23342213
  // greeting lines before them, the first overlong line is number 23343214.
  const std::uint64_t firstLong = kGiB / said.size() + 1000 + 1;
  const StreamedRun run = mergeFromStream(board, dir,
                                          {{said, kGiB / said.size()},
                                           {garbage + "\r", 1000},
                                           {"On 261230 K9LONG @ K9BBS.#WI zip ? Ann " + std::string(kMiB, 'x') + "\n", 16},
                                           {std::string(kMiB, 'y') + "\r\n", 16}});
  EXPECT_EQ(run.status, 0) << run.err;
  // Only the 16 overlong lines that begin like an update count as read and refused. The 16 lines
  // of y are just as long but are passed over without a word, hence 16 messages below and not 32.
  EXPECT_EQ(run.out, "Merged: 16 read, 0 added, 0 changed, 0 already known, 16 refused\n");
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "varnel: -:" + std::to_string(firstLong) + ": line longer than 4096 bytes\n");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 16);
  // The input is more than 1 GiB, so a run that kept it would go far beyond this bound.
  EXPECT_LT(run.peakBytes, 32 * kMiB) << "the input is held, not streamed";
  EXPECT_EQ(fileTree(board), tree);
}

TEST(ExchangeCli, ExitStatusesOfTheRuns) {
  TempDir dir;
  const std::string board = copyDemo(dir, "board");
  // The runs' output files go to dir, beside the board and not in it, so they do not disturb the
  // comparison.
  const auto tree = fileTree(board);
  // Standard input is empty here; the missing second input alone makes the run fail.
  EXPECT_EQ(runProgram(VARNEL, {"--merge-updates", "-", "missing.txt"}, board, dir).status, 1);
  EXPECT_EQ(fileTree(board), tree) << "nothing written";
  // A list that matches no record ends with 1, as a failure does, so a script can tell it from a
  // list with matches.
  EXPECT_EQ(runProgram(VARNEL, {"--list", "--call", "ZZ*"}, board, dir).status, 1);
  EXPECT_EQ(runProgram(VARNEL, {"--list", "--call", "N0*"}, board, dir).status, 0);
  // None of the files named here exist, yet the status is 2 and not the 1 of a missing input: the
  // options must be judged before any file is opened.
  for (const std::vector<std::string>& usage : std::vector<std::vector<std::string>>{
           {"--merge-updates", "a", "--updates", "b"},
           {"--merge-updates", "a", "--check"},
           {"--list", "--all"},
           {"--call", "N0*"},
           {"--json"},
           {"--list", "--dry-run"},
           {"--answer-queries", "q", "extra"},
       }) {
    const ProgramRun r = runProgram(VARNEL, usage, board, dir);
    EXPECT_EQ(r.status, 2) << usage[0] << " " << r.err;
    EXPECT_NE(r.err.find("Usage: varnel"), std::string::npos) << r.err;
  }
  EXPECT_EQ(fileTree(board), tree);
}

}  // namespace
}  // namespace wp::cli_test
