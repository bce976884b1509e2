#pragma once
// The sorter's other cores: a few worker threads that sort and split the
// files handed in (sortAndSplit, duplicate_split.h) while the main thread
// reads the next files and writes and flushes the earlier ones. The workers
// only compute: every file operation, and so every step of the fault seam,
// stays on the main thread in the order the run makes them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sorter/duplicate_split.h"

namespace wp {

class SortPipeline {
 public:
  // `workers` threads (at least one).
  explicit SortPipeline(unsigned workers);
  // Waits for the files under way; the ones not started are dropped.
  ~SortPipeline();
  SortPipeline(const SortPipeline&) = delete;
  SortPipeline& operator=(const SortPipeline&) = delete;

  // Hands a file's text to the next free worker. The result (or the error,
  // such as std::bad_alloc) comes through the future.
  std::future<SortedFile> submit(std::shared_ptr<const std::string> text);

  // The workers a run uses on this machine: one core for the main thread,
  // the others (at most 7) for sorting; at least one.
  static unsigned workersHere();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<SortedFile()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace wp
