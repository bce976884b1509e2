#pragma once
// The table callbookd answers from, and its replacement by a reload while
// the old table goes on answering.
//
// reload() starts a load on a thread of its own and returns at once; the
// service keeps answering from current() meanwhile. A load that succeeds
// replaces the table in one step: a lookup gets either the old table or the
// new one, never a mix, and the old one is freed on the loading thread, not
// on the thread that answers, its pages given back to the system
// (freed_memory.h): memory stays flat across reloads in a row. A load that fails leaves the table as it was.
// Either way one line goes to the log. A reload asked for while one is under
// way is done once more after it (so the files last written are read).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "callbook/callbook_table.h"

namespace wp {

class LiveCallbook {
 public:
  struct Loaded {
    CallbookTable table;
    std::string description;  // what was loaded, for the log line
  };
  // Loads the files; gives up (LoadStopped) once `stop` turns true.
  // `reload`: a reload, beside the thread that goes on answering (false for
  // the first load, which nothing waits beside).
  using Load = std::function<Loaded(const std::atomic<bool>& stop, bool reload)>;
  using Log = std::function<void(const std::string& line)>;

  LiveCallbook(Load load, Log log);
  // Stops a reload under way and waits for its thread.
  ~LiveCallbook();
  LiveCallbook(const LiveCallbook&) = delete;
  LiveCallbook& operator=(const LiveCallbook&) = delete;

  // The first load, on the calling thread; it gives up (LoadStopped) once
  // `stop` turns true (SIGINT or SIGTERM during it: platform/
  // termination_flag.h). What it throws goes to the caller. Returns the
  // description of what was loaded.
  std::string loadNow(const std::atomic<bool>& stop);
  void reload();
  // The table to answer from (empty before the first load).
  std::shared_ptr<const CallbookTable> current() const;
  // Waits until no reload is under way (for tests and orderly ends).
  void waitIdle();

 private:
  void run();

  Load load_;
  Log log_;
  mutable std::mutex lock_;
  std::condition_variable idle_;
  std::shared_ptr<const CallbookTable> table_;
  std::atomic<bool> stop_{false};
  bool running_ = false, again_ = false;
  std::thread worker_;
};

}  // namespace wp
