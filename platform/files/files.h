#pragma once
// The file layer: every file operation of the programs goes through here, and
// every failure leaves as DosError with the system's error number (see
// errorNumberFromErrno). No file stays open between calls (but the lock file
// of a held board lock), so "close all files" is always already true.
//
// Paths. The programs use DOS-style paths taken from PARMS.ZQ; every
// operation maps its path onto this machine first (dos_path.h), relative
// paths against the base directory given at construction. The directories
// found are remembered for the life of the Files (DosPathMap); when an
// operation fails because a remembered directory (or name) is gone, the path
// is mapped afresh and the operation tried once more if that gives another
// path. A file that is simply missing costs no fresh look.
//
// Errors beyond the errno table: a missing file in an existing directory is
// 53, a missing directory on the way to it is 76; a directory named where a
// file is expected is 75. readAll() holds at most 1 GiB (error 14 above).
//
// Writing, on a shared machine. A file is written only when its permission
// bits let this user write it: for an ordinary user as the system judges it
// (effective ids, groups, ACLs); root, whom the system never refuses, is
// refused a file that has no write bit at all (0444 was set on purpose).
// A refused write is error 70 and leaves the file byte for byte as it was,
// also when a rename would have been allowed by the directory. This holds
// for replace(), append(), writeScratch() and the replacements of a Batch.
//
// New files. A file made by a process running as root (a report, a new
// White Pages file, the lock file, a scratch copy) is given to the owner and
// group of its directory, so a board stays its user's whoever ran the
// program. A file that exists keeps its owner.
//
// What others plant. Whatever a user who may write the board's directories
// puts there, every operation stays within the rights of the owners of the
// directories on the way to a file, and of the board's owner (the owner of
// the base directory), wherever the path leads (board_rights.h,
// trusted_path.h): a link in a directory others may write is followed only
// when it is the directory owner's or this user's; every directory on the
// way must be one each owner could search, and a file read, written or
// made one each could read, write or make (error 70 otherwise, nothing
// touched, not a byte copied). Every path is walked from directories held
// open, one name at a time, and the file is then opened, made, renamed or
// removed by its name in the directory held, so nothing swapped between a
// check and the operation can move it elsewhere. The directories stay held
// for the run (looked at again by one stamp). Only regular files are used:
// a FIFO, a device or a socket at a file's name is refused (error 75, the
// message naming it), never waited on. A program run by root on a board of
// another user's takes on that user first (board_owner.h).
//
// Group boards. A file made in a directory its group may write gets the
// group's read and write bits, whatever the umask, so the members' runs
// leave files the others can rewrite.
//
// Rewriting. replace() never leaves a file cut short, emptied or missing,
// whatever moment a crash, a kill or a full disk strikes, and keeps what
// other users and programs rely on:
//  - a symbolic link stays a link: the file it leads to (followed to its
//    end) is the one replaced, in its own directory;
//  - the new content is written whole to a temporary file beside the file
//    (".NAME.varnel-XXXXXX"), given the old file's owner, group and mode,
//    flushed, and renamed over it; a new file gets 0666 less the umask;
//  - when owner and group cannot be given to the temporary file (the
//    process is not root and does not own the file, or is not in its
//    group), or when the file has several hard links, a rename would change
//    what the file is. Then the file is rewritten in place, crash-safe: the
//    flushed temporary file is first renamed to ".NAME.varnel-restore" (a
//    complete copy of the new content, made durable with its directory),
//    then the file is overwritten from the start, cut to its new length and
//    flushed, and the copy removed. The file keeps its inode, its links,
//    owner, group, mode and extended attributes.
// Recovery rule: a ".NAME.varnel-restore" copy is complete by construction
// (it gets that name only once flushed), so one found later means a crash
// struck while NAME was overwritten in place: NAME is overwritten from the
// copy and the copy removed. A ".NAME.varnel-XXXXXX" file is a temporary
// file that was never renamed: its write never happened, and it is removed.
// Both are done only under the board lock (only then can no live writer own
// them): in the lock file's directory each time the lock is taken, and, for
// a file that a symbolic link leads to elsewhere, the leftovers of that one
// file beside it, once a run.
//
// The terminal signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are held while a
// temporary file exists and while an append writes, so a signal never
// leaves a temporary file or half an append behind.
//
// Writers that take no lock (the board software itself). readAll() and
// readOrCreate() can give the FileStamp of the file as read (device, inode,
// size, modification time to the nanosecond); replaceIf() checks just before
// its rename (or in-place overwrite) that the file is still that one and
// otherwise changes nothing and returns false; update() reads, changes and
// replaces in that way, doing the change again on the new content when the
// file changed in between. Two writes within one tick of the file system's
// clock that leave the size and the inode as they were cannot be told apart:
// the check narrows the window, only the lock closes it.
//
// The board lock. lockBoard() takes an advisory lock (flock) on a small lock
// file that every program of a board takes before it reads a White Pages
// file to change it, and holds until the change is on disk; see lockBoard.
//
// Where it is built: files.cpp (this face), board_lock.cpp, file_batch.cpp,
// and the pieces below them, one concept each: file_descriptors.h (checked
// calls, errors), file_open.h (every opening of a board file),
// file_reading.h, file_replacement.h (through a temporary file),
// file_in_place.h (the in-place rewrite and its restore copy),
// file_append.h, temporary_names.h, new_file.h (a large file written in
// pieces; create(), rename() and stamp() are built in new_file.cpp);
// system_calls.h is the fault seam. Beside the face, directory_lock.h
// keeps one writer at a time on a directory.
//
// Faults. A Files may be given a FileFaults at construction: every system
// call of the file layer is made in a named step of system_calls.h, which
// asks it first (open, read, write, flush, chmod, chown, close, rename,
// remove, stat, directory scan, lock, time) and may make that step fail as if the
// system had returned an errno value. Tests own such plans
// (testing/fault_plan.h); the programs give none.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/dos_error.h"
#include "platform/files/board_rights.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_reader.h"
#include "platform/files/file_stamp.h"
#include "platform/files/file_watch.h"
#include "platform/files/new_file.h"
#include "platform/system/system_calls.h"

namespace wp {

// What a Files asks before each low-level step, and the settings only tests
// and benchmarks change.
class FileFaults : public SystemFaults {
 public:
  // False makes lockBoard() take no lock at all: for the benchmarks that
  // measure its cost and the test that shows what it prevents. No program
  // can turn it off.
  virtual bool boardLocking() const { return true; }
  // How long lockBoard() waits for a lock another process holds.
  virtual double lockWaitSeconds() const { return 5; }
  // Its moments (SystemFaults::atMoment): "checked before rename", when a
  // replacement has found its file still the one read and is about to
  // rename over it, the one moment no check can cover, where only the
  // board lock keeps another writer out.
};

// Error 75 from a file that a writer without the lock kept changing on every
// attempt (Files::update): a program may leave that file for its next run.
class FileKeptChanging : public DosError {
 public:
  using DosError::DosError;
};

class Files {
 public:
  explicit Files(std::string baseDir = ".", FileFaults* faults = nullptr);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // The machine path a DOS-style path stands for (dos_path.h).
  std::string resolve(std::string_view path) const;

  // True when the path names an existing plain file; false for a directory;
  // error 75 for a FIFO, a device or a socket.
  bool exists(std::string_view path);
  // The size of an existing file; error 53 when it is missing.
  std::int64_t size(std::string_view path);

  // The whole content; error 53 when missing. Error 14 when the file is too
  // large to hold in memory. `stamp`, when given, is set to the file as read.
  std::string readAll(std::string_view path, FileStamp* stamp = nullptr);
  // The whole content of a file the programs take their settings from
  // (PARMS.ZQ), read only when it can be trusted: it belongs to the owner
  // of the board's directory (the base directory) or to this process's
  // user, and not every user may write it (its group may: what it names
  // outside the board is held to the board owner's rights anyway).
  // Otherwise error 70, the message saying why; missing, error 53.
  std::string readSettings(std::string_view path);
  // The whole content; a missing file is created empty first.
  std::string readOrCreate(std::string_view path, FileStamp* stamp = nullptr);

  // Atomically replaces (or creates) the file with exactly `content`.
  void replace(std::string_view path, std::string_view content);
  // The same, when the file is still the one `asRead` stamps; false, and
  // nothing changed, when it is not.
  bool replaceIf(std::string_view path, std::string_view content, const FileStamp& asRead);
  // Reads the file (created empty when missing), applies `change` and
  // replaces the file with the result when it differs; when the file changed
  // between the read and the replacement, reads it again and applies the
  // change to the new content (at most 20 times, then error 75).
  // Each attempt after the first few waits a little first
  // (pauseForOtherWriter). The error is a FileKeptChanging.
  template <typename Change>
  void update(std::string_view path, Change&& change) {
    for (int attempt = 0;; ++attempt) {
      FileStamp asRead;
      const std::string old = readOrCreate(path, &asRead);
      const std::string updated = change(std::string_view(old));
      if (updated == old || replaceIf(path, updated, asRead)) return;
      if (attempt == kUpdateAttempts) changedTooOften(path);
      if (attempt >= kUpdateAttemptsAtOnce) pauseForOtherWriter(attempt - kUpdateAttemptsAtOnce);
    }
  }

  // A short pause for a writer without the lock to finish what it writes,
  // before a file it changed is tried again: 1 ms for the first, doubling
  // to at most 16 ms; a few of them stay well within the board lock's wait.
  void pauseForOtherWriter(int attempt);

  // Appends bytes at the end, creating the file when missing; the bytes are
  // on disk when the call returns.
  void append(std::string_view path, std::string_view bytes);
  // Writes a scratch file whole (created when missing; what it held is
  // written over and cut off), in place and without flushing it to disk: for copies whose loss in a crash costs
  // nothing, such as the sorter's SORT.WP. A failed write removes the file,
  // so no short copy is left behind.
  void writeScratch(std::string_view path, std::string_view content);
  // Creates the file empty when missing; leaves an existing one alone.
  void touch(std::string_view path);
  // Deletes a file; error 53 when it is missing.
  void remove(std::string_view path);
  // The same, the directory then flushed so the removal is durable.
  void removeDurably(std::string_view path);

  // Files whole and large, for a writer that names its own scratch files
  // (new_file.h): create() makes (or empties) a file to be written in
  // pieces; rename() puts a finished one in place of another, atomically,
  // and flushes the directory, so the name is durable when it returns;
  // stamp() tells a plain file's size and time, nothing when it is missing.
  std::unique_ptr<NewFile> create(std::string_view path);
  void rename(std::string_view from, std::string_view to);
  std::optional<FileStamp> stamp(std::string_view path);

  // Moves a file to another name (a rename: both in one file system),
  // never over a file that is there (an error, nothing moved).
  void moveFile(std::string_view from, std::string_view to);
  // Makes a directory (0777 less the umask) when it is not there.
  void makeDirectory(std::string_view path);

  // True when the path names an existing directory.
  bool isDirectory(std::string_view path);
  // The names of the plain files in a directory (a symbolic link to one
  // counts; subdirectories and other entries do not), in byte order. Error
  // 76 when the directory is missing.
  std::vector<std::string> fileNamesIn(std::string_view dir);

  // A file opened for reading in pieces (a lookup file far larger than any
  // piece). Closed when the object goes; it must not outlive its Files.
  using Reader = FileReader;
  // Opens for reading; with createIfMissing a missing file is created empty.
  std::unique_ptr<Reader> openReader(std::string_view path, bool createIfMissing);
  // The file held open to tell cheaply whether it changed (file_watch.h);
  // nothing when it is missing. It must not outlive its Files.
  std::unique_ptr<FileWatch> watch(std::string_view path);

  // A held board lock; released when the last Lock of it goes.
  class Lock {
   public:
    Lock(Lock&& other) noexcept : files_(other.files_), key_(std::move(other.key_)) { other.files_ = nullptr; }
    Lock& operator=(Lock&&) = delete;
    ~Lock();

   private:
    friend class Files;
    Lock(Files* files, std::string key) : files_(files), key_(std::move(key)) {}
    Files* files_;
    std::string key_;
  };
  // Takes the board's write lock: an exclusive flock() on `lockPath` (a
  // file in the White Pages directory, created when missing with one line
  // saying what it is). Every program of the board takes it around each
  // read-change-write of a White Pages file, so no two of them interleave.
  // The same Files may take it again while holding it (counted). Waits at
  // most lockWaitSeconds() for another process to let it go, then fails with
  // error 70, "Permission denied", which is what a file locked by another
  // program gave on DOS. Each time the lock is taken, cleanLeftovers() runs
  // on the lock file's directory.
  // On a network mount: Linux sends flock() on NFS to the server as a lock
  // of the whole file (lockd for NFSv3, the protocol itself for NFSv4), so
  // programs on several machines exclude each other; a mount with "nolock"
  // or "local_lock=flock" (or a kernel before 2.6.12) keeps the locks local
  // to one machine, and a server without a lock service makes lockBoard()
  // fail (ENOLCK, error 75, Path/File access error: no lock can be had
  // there at all, which is not the same as one held by another program).
  [[nodiscard]] Lock lockBoard(std::string_view lockPath);

  // Removes leftover temporary files and completes leftover in-place
  // copies in the directory of `path` (see the recovery rule above). Only
  // for a caller that holds the lock every writer of that directory takes.
  // Best effort: a leftover that cannot be handled now stays for next time.
  void cleanLeftovers(std::string_view path);

  // Replacements made durable together, for a writer of many files (the
  // sorter): every queued file's new content is written to its temporary
  // file, all the queued bytes are appended to one file (the duplicates),
  // one flush covers them all, then the renames follow and one flush of each
  // directory. A crash at any moment leaves each queued file as it was or
  // as it was to become, and the appended bytes on disk before any of the
  // files changed. Each file keeps its identity as replace() keeps it.
  class Batch {
   public:
    explicit Batch(Files& files) : files_(files) {}
    ~Batch() = default;  // whatever was not committed is dropped, unwritten

    // Queues the replacement of `path` (as `asRead` stamps it) by `content`,
    // with `appendBytes` to append with it. Checks now that the file may be
    // written (error 70 otherwise).
    void add(std::string path, std::string content, const FileStamp& asRead, std::string appendBytes);
    std::size_t count() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    bool empty() const { return entries_.empty(); }
    // Drops everything queued, unwritten.
    void clear() {
      entries_.clear();
      bytes_ = 0;
    }

    // Writes everything queued and empties the queue. The file appended to
    // is one only batches write: a last line a kill cut short there (the
    // start of an append whose files were never replaced) is taken away
    // first. Returns the paths of
    // the files that changed since they were read: those are not replaced
    // (their appended bytes are left out too when the change was seen before
    // the append). On a failure nothing queued is replaced, no temporary
    // file is left, and failedPath() names the file of the failing step.
    std::vector<std::string> commit(std::string_view appendPath);
    const std::string& failedPath() const { return failedPath_; }

   private:
    struct Commit;  // the phases of commit()
    struct Entry {
      std::string path;    // as given
      std::string target;  // the machine path replaced (links followed)
      std::string content;
      FileStamp asRead;
      std::string appendBytes;
    };
    Files& files_;
    std::vector<Entry> entries_;
    std::size_t bytes_ = 0;
    std::string failedPath_;
  };

 private:
  static constexpr int kUpdateAttempts = 20;
  static constexpr int kUpdateAttemptsAtOnce = 5;
  [[noreturn]] static void changedTooOften(std::string_view path);
  // The mapped path (remembered directories) and, on a failure of `op` on
  // it, once more on a fresh mapping when that differs.
  template <typename Op>
  auto onPath(std::string_view path, Op&& op);
  std::string mapPath(std::string_view path, DosPathMap::Fresh fresh = DosPathMap::Fresh::None);
  // What to map afresh after an operation on `mapped` failed with `number`.
  DosPathMap::Fresh freshAfter(int number, std::string_view path, const std::string& mapped) const;

  // Leftovers of the file a link leads to, in its own directory (once a
  // run, only while a lock is held).
  void cleanBesideTarget(const std::string& mapped, const std::string& target);
  void cleanDirectory(const std::string& dir, const std::string& onlyFile);

  struct HeldLock {
    int fd = -1;
    int depth = 0;
  };
  void unlock(const std::string& key);

  // The board's owner (of the base directory) among the owners whose
  // rights every path must stay within, for one operation.
  BoardOwnerScope boardScope();
  // rename() and moveFile(): the rename between the directories walked to,
  // over an existing target only when mayReplace.
  void renameWalked(std::string_view from, std::string_view to, bool mayReplace);

  std::string baseDir_;
  std::optional<uid_t> boardOwner_;
  FileFaults* faults_;
  DosPathMap paths_;
  std::map<std::string, HeldLock> locks_;
  std::set<std::string> cleanedTargets_;
};

}  // namespace wp
