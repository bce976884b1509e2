#include "callbook/live_callbook.h"

#include <exception>
#include <system_error>

#include "callbook/licence_loader.h"
#include "platform/process/freed_memory.h"

namespace wp {

LiveCallbook::LiveCallbook(Load load, Log log)
    : load_(std::move(load)), log_(std::move(log)), table_(std::make_shared<const CallbookTable>()) {}

LiveCallbook::~LiveCallbook() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

std::string LiveCallbook::loadNow(const std::atomic<bool>& stop) {
  Loaded loaded = load_(stop, false);
  auto table = std::make_shared<const CallbookTable>(std::move(loaded.table));
  returnFreedMemory();  // what only the load needed
  std::lock_guard<std::mutex> hold(lock_);
  table_ = std::move(table);
  return loaded.description;
}

std::shared_ptr<const CallbookTable> LiveCallbook::current() const {
  std::lock_guard<std::mutex> hold(lock_);
  return table_;
}

void LiveCallbook::reload() {
  std::lock_guard<std::mutex> hold(lock_);
  if (running_) {
    again_ = true;
    return;
  }
  if (worker_.joinable()) worker_.join();  // done: running_ is false
  running_ = true;
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    // No thread to load on: the old table goes on answering, and the next
    // SIGHUP tries again.
    running_ = false;
    idle_.notify_all();
    log_(std::string("reload failed: ") + e.what() + "; still answering the call signs loaded before");
  }
}

void LiveCallbook::waitIdle() {
  std::unique_lock<std::mutex> hold(lock_);
  idle_.wait(hold, [this] { return !running_; });
}

void LiveCallbook::run() {
  for (;;) {
    try {
      Loaded loaded = load_(stop_, true);
      std::shared_ptr<const CallbookTable> old =
          std::make_shared<const CallbookTable>(std::move(loaded.table));
      {
        std::lock_guard<std::mutex> hold(lock_);
        table_.swap(old);
      }
      log_("reloaded: " + loaded.description);
      // A lookup that took the old table just before the switch still holds
      // it for the moment of its answer; the old table is freed here, once
      // it is the last holder, so freeing never delays an answer.
      while (old.use_count() > 1) std::this_thread::yield();
      old.reset();
      // The old table's pages, and what the load freed, go back to the
      // system, so a reload costs no more memory than the first load.
      returnFreedMemory();
    } catch (const LoadStopped&) {
    } catch (const std::exception& e) {
      std::size_t still;
      {
        std::lock_guard<std::mutex> hold(lock_);
        still = table_->size();
      }
      log_(std::string("reload failed: ") + e.what() + "; still answering the " +
           std::to_string(still) + " call signs loaded before");
    } catch (...) {
      log_("reload failed; still answering the call signs loaded before");
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (again_ && !stop_) {
      again_ = false;
      continue;
    }
    running_ = false;
    idle_.notify_all();
    return;
  }
}

}  // namespace wp
