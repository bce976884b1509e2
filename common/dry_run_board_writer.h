#pragma once
// The board writer of a dry run: it writes nothing and takes no lock. Each
// write asked of it is recorded (what, where, the bytes), and what the file
// would hold after it is remembered, so read() gives the board as the run
// would have left it: a dry run decides on the same files a real run would
// have seen. Files it never wrote are read from the board as they stand.
// See board_writer.h for the contract.

#include <map>
#include <memory>

#include "common/board_writer.h"

namespace wp {

class DryRunBoardWriter : public BoardWriter {
 public:
  explicit DryRunBoardWriter(Files& files) : files_(files) {}

  // One write that was asked for and not made.
  enum class Kind { StoreLine, RemoveLine, Append, Replace, Create, Remove };
  struct Write {
    Kind kind;
    std::string path;
    std::string bytes;  // the line, the appended bytes or the new content
    bool operator==(const Write&) const = default;
  };
  // Every write asked for, in order (a removal of a line the file does not
  // hold, or the creation of a file that exists, changes nothing and is not
  // recorded).
  const std::vector<Write>& writes() const { return writes_; }

  std::optional<std::string> read(std::string_view path, FileStamp* stamp = nullptr) override;
  std::unique_ptr<FileWatch> watch(std::string_view path) override { return files_.watch(path); }
  void storeRecordLine(std::string_view wpPath, std::string_view line, SaveKind kind) override;
  void removeExactLine(std::string_view wpPath, std::string_view line) override;
  void appendReport(std::string_view path, std::string_view bytes) override;
  void replaceFile(std::string_view path, std::string_view content) override;
  void createFile(std::string_view path) override;
  void removeFile(std::string_view path) override;
  std::optional<Files::Lock> lockBoard(std::string_view wpPath) override;
  std::vector<std::string> replaceTogether(std::vector<Replacement> files, std::string_view appendPath) override;

 private:
  // The file's content after the writes recorded, and that content set.
  void wouldHold(std::string_view path, std::optional<std::string> content);

  Files& files_;
  std::vector<Write> writes_;
  // By machine path: what each file written would hold (nothing: removed).
  std::map<std::string, std::optional<std::string>> after_;
};

// The writer of a run: the dry run's when nothing may be written, else the
// one that writes through `files`. The program's entry is the one place
// that asks which.
std::unique_ptr<BoardWriter> makeBoardWriter(Files& files, bool dryRun);

}  // namespace wp
