#pragma once
// The one face through which an activity writes to a board: White Pages
// record lines, report files (VARNEL.REJ, FIND.NOT, WPDUPE.DAT and the
// like), whole files, and a batch of whole-file replacements made durable
// together. An activity decides what to write and asks this face; it never
// asks whether anything is really written.
//
// Two writers stand behind it:
//  - FilesBoardWriter (files_board_writer.h) writes through Files, with the
//    board lock around every read-change-write of a White Pages file and
//    every file crash-safe as Files keeps it;
//  - DryRunBoardWriter (dry_run_board_writer.h) writes nothing and no lock
//    is taken: it records each write it was asked for, and remembers what
//    the files would hold after it, so that an activity reading the board
//    back through read() sees its own writes as a real run would.
//
// Contract of every writer:
//  - Paths are the programs' DOS-style paths (as Files takes them); report
//    files are relative to the board's directory.
//  - Errors leave as DosError, as Files raises them (FileKeptChanging for a
//    White Pages file a writer without the lock kept changing); a write that
//    failed changed nothing.
//  - A write asked of a writer is done (or recorded) before the call
//    returns, in the order asked: an appended reject entry is on disk before
//    the record line it logs leaves its file.
//  - read() gives the board as this writer has left it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/wp_file_set.h"
#include "platform/files/files.h"

namespace wp {

class BoardWriter {
 public:
  virtual ~BoardWriter() = default;

  // The file's bytes as this writer has left the board; nothing when the
  // file is missing. Reading creates nothing. `stamp`, when given, is set to
  // the file on disk as read (for a batch; a dry run gives the stamp of the
  // file on disk, which it never wrote, and replaceTogether() checks none).
  virtual std::optional<std::string> read(std::string_view path, FileStamp* stamp = nullptr) = 0;

  // The file on disk held open to tell cheaply whether it changed
  // (Files::watch); nothing when it is missing. A dry run's own writes
  // change no file: a reader that holds what read() gave must take it again
  // after writing through the writer.
  virtual std::unique_ptr<FileWatch> watch(std::string_view path) = 0;

  // A White Pages record line stored (in place of the first line of its key,
  // or appended) or the line of its key removed: storeRecordLine's rule,
  // under the board lock on the file as it then is. A missing file is
  // created by a store; removing a key that is not there changes nothing.
  virtual void storeRecordLine(std::string_view wpPath, std::string_view line, SaveKind kind) = 0;
  // The first line that is exactly `line` removed: removeExactLine's rule,
  // under the board lock. A file without it stays as it is.
  virtual void removeExactLine(std::string_view wpPath, std::string_view line) = 0;

  // Bytes appended to a report file, created when missing; on disk when the
  // call returns. Report files are only ever appended to.
  virtual void appendReport(std::string_view path, std::string_view bytes) = 0;

  // A whole file replaced (or created) crash-safe with exactly `content`.
  virtual void replaceFile(std::string_view path, std::string_view content) = 0;
  // A missing file created empty; an existing one left alone.
  virtual void createFile(std::string_view path) = 0;
  // A file deleted; a missing one is no error.
  virtual void removeFile(std::string_view path) = 0;

  // The board lock of a White Pages file's directory, for a caller that
  // reads, decides and writes several things as one change (the lock is
  // counted: the writes above take it again). Nothing when the writer takes
  // no lock (a dry run: taking it would clean leftovers, which is a write).
  [[nodiscard]] virtual std::optional<Files::Lock> lockBoard(std::string_view wpPath) = 0;

  // One file of a batch: its new content, the stamp of the file as the
  // caller read it, and bytes to append to the batch's report file with it.
  struct Replacement {
    std::string path;
    std::string content;
    FileStamp asRead;
    std::string appendBytes;
  };
  // The replacements made together under the board lock of the first one's
  // directory, through Files::Batch: every file as it was or as it was to
  // become, whatever moment a crash strikes, and the appended bytes on disk
  // in `appendPath` before any file changed. Returns the paths of the files
  // that changed since they were read: those are left as they are (the
  // caller may read them again and retry). An empty batch does nothing.
  virtual std::vector<std::string> replaceTogether(std::vector<Replacement> files, std::string_view appendPath) = 0;
};

}  // namespace wp
