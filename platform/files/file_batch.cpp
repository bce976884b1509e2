#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/system/dos_error.h"
#include "platform/files/file_append.h"
#include "platform/files/file_carry.h"
#include "platform/files/file_descriptors.h"
#include "platform/files/file_in_place.h"
#include "platform/files/file_replacement.h"
#include "platform/system/system_calls.h"

// The grouped replacements of a Files (files.h: Batch).

namespace wp {

using namespace file_layer;

void Files::Batch::add(std::string path, std::string content, const FileStamp& asRead, std::string appendBytes) {
  const BoardOwnerScope board = files_.boardScope();
  const SystemCalls sys{files_.faults_};
  const std::string p = files_.mapPath(path);
  Replacement r = prepare(sys, p);
  files_.cleanBesideTarget(p, r.target);
  bytes_ += content.size() + appendBytes.size();
  entries_.push_back(Entry{std::move(path), r.target, std::move(content), asRead, std::move(appendBytes)});
}

// One commit of a Batch, phase by phase. `current` names the file of the
// step under way, for failedPath().
struct Files::Batch::Commit {
  Batch& batch;
  SystemCalls sys;
  std::vector<Entry> entries;
  std::vector<std::string> stale;
  std::vector<Replacement> reps;  // of the files still to be replaced
  std::vector<Entry*> live;       // their entries, in the same order
  std::vector<Fd> fds;            // their temporary files, open
  const std::string* current = nullptr;
  std::exception_ptr laterError;  // a temporary file that could not be written
  std::string laterPath;
  std::string appendTo;
  Fd appendFd;
  std::map<std::string, int> dirs;  // the directories replaced in, held by the replacements
  bool anyInPlace = false;

  Commit(Batch& of, SystemCalls calls, std::vector<Entry> queued)
      : batch(of), sys(calls), entries(std::move(queued)) {}

  // Files changed since they were read are left out, with their bytes.
  void leaveOutChanged() {
    for (Entry& e : entries) {
      current = &e.path;
      Replacement r = prepare(sys, e.target);
      if (!r.old || stampOf(*r.old) != e.asRead) {
        stale.push_back(e.path);
        continue;
      }
      reps.push_back(std::move(r));
      live.push_back(&e);
    }
  }

  // The new contents, unflushed. When one cannot be written (a full disk),
  // the files before it are still written, and its error reported after
  // them: as if each had been written on its own.
  void writeTemporaries() {
    fds.resize(reps.size());
    for (std::size_t i = 0; i < reps.size(); ++i) {
      current = &live[i]->path;
      try {
        writeTemporary(sys, reps[i], live[i]->content, fds[i]);
      } catch (const DosError&) {
        laterError = std::current_exception();
        laterPath = live[i]->path;
        for (std::size_t j = i; j < reps.size(); ++j) {
          fds[j].drop();
          dropTemporary(sys, reps[j]);
        }
        reps.resize(i);
        live.resize(i);
        fds.resize(i);
        return;
      }
    }
  }

  // The appended bytes of all of them in one write, unflushed.
  void appendTogether(std::string_view appendPath) {
    std::string appended;
    for (const Entry* e : live) appended += e->appendBytes;
    if (appended.empty()) return;
    current = nullptr;
    batch.failedPath_ = std::string(appendPath);
    appendTo = batch.files_.mapPath(appendPath);
    dropCutLastLine(sys, appendTo);
    off_t sizeBefore = 0;
    appendFd = appendUnflushed(sys, appendTo, appended, sizeBefore);
    batch.failedPath_.clear();
  }

  // One barrier: writing is started on every file at once, then each is
  // waited for; the first flush commits the journal for all of them.
  // (syncfs() would be one call, but on a shared machine it also waits for
  // everything every other program has written; it measured no faster
  // here.)
  void flushAll(std::string_view appendPath) {
    for (std::size_t i = 0; i < reps.size(); ++i)
      sys.bestEffort("flush", reps[i].tmp, "only starts the writing early; the flush that follows checks it",
                     [&](Sys s) { return s.syncFileRange(fds[i].fd, 0, 0, SYNC_FILE_RANGE_WRITE); });
    for (std::size_t i = 0; i < reps.size(); ++i) {
      current = &live[i]->path;
      fsyncChecked(sys, fds[i].fd, reps[i].tmp);
      closeChecked(sys, fds[i], reps[i].tmp);
    }
    if (appendFd.fd >= 0) {
      current = nullptr;
      batch.failedPath_ = std::string(appendPath);
      fsyncChecked(sys, appendFd.fd, appendTo);
      closeChecked(sys, appendFd, appendTo);
      batch.failedPath_.clear();
    }
  }

  // The renames (or the restore copies of the files rewritten in place),
  // then one flush of each directory; a file changed since the barrier is
  // left as it is.
  void renameAll() {
    for (std::size_t i = 0; i < live.size(); ++i) {
      current = &live[i]->path;
      Replacement& r = reps[i];
      dirs.emplace(parentOf(r.target), r.dirFd());
      if (r.inPlace) {
        makeRestoreCopy(sys, r);
        anyInPlace = true;
      } else if (!renameOver(sys, r, &live[i]->asRead)) {
        stale.push_back(live[i]->path);
      }
    }
    for (const auto& [dir, fd] : dirs) fsyncDirectory(sys, fd, dir);
  }

  // The few files rewritten in place, each from its durable copy.
  void rewriteInPlace() {
    if (!anyInPlace) return;
    for (std::size_t i = 0; i < reps.size(); ++i) {
      if (!reps[i].inPlace || !reps[i].tmpExists) continue;
      current = &live[i]->path;
      if (!finishInPlace(sys, reps[i], live[i]->content, &live[i]->asRead)) stale.push_back(live[i]->path);
    }
    for (const auto& [dir, fd] : dirs) fsyncDirectory(sys, fd, dir);
  }

  // What writers without the lock appended to the renamed files' old inodes
  // meanwhile, carried to the new files.
  void carryLateAppends() {
    for (Replacement& r : reps) file_layer::carryLateAppends(sys, r);
  }

  // After a failure: every temporary file goes, and every copy whose file
  // was not touched yet; the copy of a file cut in the middle of its rewrite
  // stays for the recovery.
  void dropTemporaries() {
    for (Replacement& r : reps) dropTemporary(sys, r);
  }
};

std::vector<std::string> Files::Batch::commit(std::string_view appendPath) {
  const BoardOwnerScope board = files_.boardScope();
  Commit c{*this, SystemCalls{files_.faults_}, std::move(entries_)};
  clear();
  failedPath_.clear();
  const SignalsHeld held;
  try {
    c.leaveOutChanged();
    c.writeTemporaries();
    c.appendTogether(appendPath);
    c.flushAll(appendPath);
    c.renameAll();
    c.rewriteInPlace();
    c.carryLateAppends();
  } catch (...) {
    if (failedPath_.empty() && c.current) failedPath_ = *c.current;
    c.dropTemporaries();
    throw;
  }
  if (c.laterError) {
    failedPath_ = c.laterPath;
    std::rethrow_exception(c.laterError);
  }
  return std::move(c.stale);
}

}  // namespace wp
