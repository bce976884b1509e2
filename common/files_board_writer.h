#pragma once
// The board writer that writes: every write through Files, the White Pages
// record lines under the board lock (wp_file_set.h), reports appended and
// flushed, whole files replaced crash-safe, batches through Files::Batch
// under the board lock. See board_writer.h for the contract.

#include "common/board_writer.h"

namespace wp {

class FilesBoardWriter : public BoardWriter {
 public:
  explicit FilesBoardWriter(Files& files) : files_(files) {}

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
  Files& files_;
};

}  // namespace wp
