/*
 * Plays a run's writes in memory. Each operation takes the file's present content from read(),
 * works out the next one, records the write in writes_ and hands the content to wouldHold(), where
 * the next read() finds it. The two must stay in step: a recorded write without its content would
 * let later decisions rest on stale text.
 */
#include "common/dry_run_board_writer.h"

#include "common/files_board_writer.h"

#include "platform/system/dos_error.h"

namespace wp {

std::optional<std::string> DryRunBoardWriter::read(std::string_view path, FileStamp* stamp) {
  if (const auto at = after_.find(files_.resolve(path)); at != after_.end()) {
    // The file on disk, which its writes here never changed (a reader that
    // watches it for other writers compares with this).
    if (stamp) *stamp = files_.stamp(path).value_or(FileStamp{});
    // Nothing here means a recorded removal: the file reads as missing although the disk still has
    // it.
    return at->second;
  }
  try {
    return files_.readAll(path, stamp);
  } catch (const DosError& e) {
    // A missing file is an ordinary answer; other errors go on to the caller.
    if (e.number() == err::kFileNotFound) return std::nullopt;
    throw;
  }
}

void DryRunBoardWriter::wouldHold(std::string_view path, std::optional<std::string> content) {
  after_[files_.resolve(path)] = std::move(content);
}

void DryRunBoardWriter::storeRecordLine(std::string_view wpPath, std::string_view line, SaveKind kind) {
  const std::string now = read(wpPath).value_or("");
  std::string next = applyRecordLine(now, line, kind);
  // Only a removal is dropped when the text stays the same; a store is recorded even then.
  if (kind == SaveKind::Remove && next == now) return;
  writes_.push_back({kind == SaveKind::Store ? Kind::StoreLine : Kind::RemoveLine, std::string(wpPath),
                     std::string(line)});
  wouldHold(wpPath, std::move(next));
}

void DryRunBoardWriter::removeExactLine(std::string_view wpPath, std::string_view line) {
  const std::optional<std::string> now = read(wpPath);
  std::optional<std::string> next = now ? withoutExactLine(*now, line) : std::nullopt;
  if (!next) return;
  writes_.push_back({Kind::RemoveLine, std::string(wpPath), std::string(line)});
  wouldHold(wpPath, std::move(next));
}

void DryRunBoardWriter::appendReport(std::string_view path, std::string_view bytes) {
  writes_.push_back({Kind::Append, std::string(path), std::string(bytes)});
  // Earlier appends are in what read() gives, so "A" and then "B" leave the old text followed by
  // "AB".
  wouldHold(path, read(path).value_or("") + std::string(bytes));
}

void DryRunBoardWriter::replaceFile(std::string_view path, std::string_view content) {
  writes_.push_back({Kind::Replace, std::string(path), std::string(content)});
  wouldHold(path, std::string(content));
}

void DryRunBoardWriter::createFile(std::string_view path) {
  // A file whose removal was recorded counts as missing here, so creating it again is recorded.
  if (read(path)) return;
  writes_.push_back({Kind::Create, std::string(path), {}});
  wouldHold(path, std::string());
}

void DryRunBoardWriter::removeFile(std::string_view path) {
  if (!read(path)) return;
  writes_.push_back({Kind::Remove, std::string(path), {}});
  wouldHold(path, std::nullopt);
}

std::optional<Files::Lock> DryRunBoardWriter::lockBoard(std::string_view) { return std::nullopt; }

std::vector<std::string> DryRunBoardWriter::replaceTogether(std::vector<Replacement> files,
                                                            std::string_view appendPath) {
  for (Replacement& r : files) {
    // For each file the report bytes are recorded ahead of the replacement they belong to.
    if (!r.appendBytes.empty()) appendReport(appendPath, r.appendBytes);
    replaceFile(r.path, r.content);
  }
  return {};
}

std::unique_ptr<BoardWriter> makeBoardWriter(Files& files, bool dryRun) {
  if (dryRun) return std::make_unique<DryRunBoardWriter>(files);
  return std::make_unique<FilesBoardWriter>(files);
}

}  // namespace wp
