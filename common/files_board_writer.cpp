/*
 * Passes each operation on to Files or to the White Pages functions that work through it, and
 * keeps no state beyond the Files reference. Only a missing file is turned into an answer; other
 * errors reach the caller.
 */
#include "common/files_board_writer.h"

#include "platform/system/dos_error.h"

namespace wp {

std::optional<std::string> FilesBoardWriter::read(std::string_view path, FileStamp* stamp) {
  try {
    return files_.readAll(path, stamp);
  } catch (const DosError& e) {
    if (e.number() == err::kFileNotFound) return std::nullopt;
    throw;
  }
}

void FilesBoardWriter::storeRecordLine(std::string_view wpPath, std::string_view line, SaveKind kind) {
  // The wp:: is needed: the bare name would find this member, which takes no Files.
  wp::storeRecordLine(files_, wpPath, line, kind);
}

void FilesBoardWriter::removeExactLine(std::string_view wpPath, std::string_view line) {
  wp::removeExactLine(files_, wpPath, line);
}

void FilesBoardWriter::appendReport(std::string_view path, std::string_view bytes) { files_.append(path, bytes); }

void FilesBoardWriter::replaceFile(std::string_view path, std::string_view content) {
  files_.replace(path, content);
}

void FilesBoardWriter::createFile(std::string_view path) { files_.touch(path); }

void FilesBoardWriter::removeFile(std::string_view path) {
  if (files_.exists(path)) files_.remove(path);
}

std::optional<Files::Lock> FilesBoardWriter::lockBoard(std::string_view wpPath) {
  return lockBoardOf(files_, wpPath);
}

std::vector<std::string> FilesBoardWriter::replaceTogether(std::vector<Replacement> files,
                                                           std::string_view appendPath) {
  // The lock's path comes from the first file, so an empty list must leave before front().
  if (files.empty()) return {};
  // Declared before the batch, the lock is released after it, once commit() is done.
  const Files::Lock lock = lockBoardOf(files_, files.front().path);
  Files::Batch batch(files_);
  for (Replacement& r : files)
    batch.add(std::move(r.path), std::move(r.content), r.asRead, std::move(r.appendBytes));
  return batch.commit(appendPath);
}

}  // namespace wp
